/*
 * Sends one universe over sACN through a socket owned by the caller. The constructor fixes the
 * destination (the universe's multicast group, or an IPv4 unicast address) and prepares the
 * socket. Send stores the levels, Tick repeats them on the injected clock, and Terminate ends the
 * stream. Every packet goes through Write, which uses the stored levels, the sequence counter and
 * the time of the last packet, and which refuses to send after a bad destination or after
 * termination.
 */
#include "dmx/SacnOutput.h"

#include <QNetworkInterface>
#include <QVariant>
#include <algorithm>

#include "support/Log.h"

namespace nv {

QNetworkInterface FindSacnInterface(const QString& text) {
    // Tried first as an interface name, then as an IP address of any interface; blank text or no
    // match gives an invalid interface.
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    const QNetworkInterface byName = QNetworkInterface::interfaceFromName(t);
    if (byName.isValid()) return byName;
    const QHostAddress address(t);
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip() == address) return i;
    }
    return {};
}

SacnOutput::SacnOutput(QUdpSocket& socket, Clock clock, SacnSettings settings)
    : socket_(socket), clock_(std::move(clock)), settings_(std::move(settings)) {
    const QString unicast = settings_.unicast.trimmed();
    if (unicast.isEmpty()) {
        destination_ = QHostAddress(SacnMulticastGroup(settings_.source.universe));
        ready_ = true;
    } else {
        // A name is never looked up: a show must not wait for a name server.
        ready_ = destination_.setAddress(unicast) && destination_.protocol() == QAbstractSocket::IPv4Protocol;
        if (!ready_)
            Log(QStringLiteral("sACN: '") + unicast + QStringLiteral("' is no IPv4 address of a node: DMX not sent by sACN"));
    }
    if (socket_.state() != QAbstractSocket::BoundState && !socket_.bind(QHostAddress::AnyIPv4, 0))
        Log(QStringLiteral("sACN: no UDP socket could be opened: ") + socket_.errorString());
    if (unicast.isEmpty()) {
        socket_.setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(16));
        if (!settings_.interfaceName.trimmed().isEmpty()) {
            const QNetworkInterface i = FindSacnInterface(settings_.interfaceName);
            if (i.isValid())
                socket_.setMulticastInterface(i);
            else
                Log(QStringLiteral("sACN: no network interface '") + settings_.interfaceName +
                    QStringLiteral("'; multicast leaves by the system's choice"));
        }
    }
}

bool SacnOutput::Send(const std::uint8_t* data, int size) {
    // Sizes above 512 are cut and negative ones count as 0. The buffer is zeroed first, so a
    // 3-byte send leaves slots 4..512 at 0, and null data sends an all-zero universe.
    const int n = std::clamp(size, 0, 512);
    std::fill(std::begin(last_), std::end(last_), std::uint8_t{0});
    if (data && n > 0) std::copy(data, data + n, last_);
    return Write(0);
}

void SacnOutput::Tick() {
    if (!sentAny_ || terminated_) return;
    // With the last packet at 1000 ms, a Tick at 1900 ms sends again, but one at 1899 ms does not.
    if (clock_() - lastSentMs_ >= kKeepAliveMs) Write(0);
}

void SacnOutput::Terminate() {
    if (terminated_) return;
    if (sentAny_) {
        for (int i = 0; i < kTerminationPackets; ++i)
            Write(kSacnStreamTerminated);
    }
    // Set only after the termination packets, so Write still lets them out; from here on every
    // Write returns false.
    terminated_ = true;
}

bool SacnOutput::Write(std::uint8_t options) {
    if (!ready_ || terminated_) return false;
    // sequence_ is 8-bit, so after 255 it wraps to 0.
    const QByteArray packet = BuildSacnData(settings_.source, sequence_++, options, last_, 512);
    sentAny_ = true;
    // Stamped before the write, so a failed packet still holds off the next keep-alive for
    // kKeepAliveMs.
    lastSentMs_ = clock_();
    if (socket_.writeDatagram(packet, destination_, settings_.port) != packet.size()) {
        // Logged once per run of failures; the next packet that goes out ends the spell.
        if (!failureLogged_) {
            failureLogged_ = true;
            const QString text = QStringLiteral("sACN: a packet to ") + destination_.toString() +
                                 QStringLiteral(" was not sent: ") + socket_.errorString();
            if (onProblem)
                onProblem(text);
            else
                Log(text);
        }
        return false;
    }
    failureLogged_ = false;
    return true;
}

}  // namespace nv
