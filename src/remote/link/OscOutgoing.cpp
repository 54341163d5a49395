/*
 * Turns an address and optional text into OSC datagram bytes through TOSCMessage and TOSCBundle,
 * converting between Qt and std strings.
 */
#include "remote/link/OscOutgoing.h"

#include <memory>

#include "remote/osc/OSCQt.h"
#include "remote/osc/TOSCBundle.h"
#include "remote/osc/TOSCMessage.h"

namespace nv {

QByteArray OscOutgoingDatagram(const QString& address, const QString& text) {
    auto message = std::make_unique<TOSCMessage>(address.toStdString());
    message->AddString(text.toStdString());
    // Plain message unless the text holds ";"; the unique_ptr lets the bundle take ownership of
    // it.
    if (!text.contains(QLatin1Char(';'))) return ToQByteArray(message->ToOSCBytes());
    TOSCBundle bundle(TOSCBundle::kImmediately);
    bundle.Add(std::move(message));
    return ToQByteArray(bundle.ToOSCBytes());
}

QByteArray OscBareDatagram(const QString& address) {
    return ToQByteArray(TOSCMessage(address.toStdString()).ToOSCBytes());
}

}  // namespace nv
