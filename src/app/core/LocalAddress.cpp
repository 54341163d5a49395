#include "app/core/LocalAddress.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace nv {

// Addresses are taken in the order Qt lists them, so with several adapters the first non-loopback
// IPv4 one wins.
QString LocalIPAddress() {
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
    return QStringLiteral("127.0.0.1");
}

}  // namespace nv
