/*
 * Builds OSC messages with one string argument at "/nvsound", sends them over loopback UDP from a
 * socket on a port the system picks, and stores every datagram that comes back. Ping resends
 * "ping" and scans only the replies that arrived after the call began.
 */
#include "OscCommander.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>

#include "NorvaneInstance.h"

namespace nv::test {
namespace {

// An OSC string: the bytes, a terminating zero, zeros up to a multiple of four.
void AppendPadded(QByteArray& out, const QByteArray& s) {
    out.append(s);
    out.append('\0');
    // Example: "/nvsound" is 8 bytes, and its zero makes 9, so three more zeros pad it to 12.
    while (out.size() % 4)
        out.append('\0');
}

}  // namespace

OscCommander::OscCommander(int port) : port_(port) {
    // Port 0 lets the system choose, and the program's replies return to it.
    socket_.bind(QHostAddress::LocalHost, 0);
}

QByteArray OscCommander::Message(const QString& text) {
    QByteArray m;
    AppendPadded(m, "/nvsound");
    AppendPadded(m, ",s");
    AppendPadded(m, text.toUtf8());
    return m;
}

bool OscCommander::Send(const QString& text) {
    const QByteArray m = Message(text);
    // Only a fully written datagram counts as sent.
    return socket_.writeDatagram(m, QHostAddress::LocalHost, static_cast<quint16>(port_)) == m.size();
}

const std::vector<QByteArray>& OscCommander::Replies() {
    while (socket_.hasPendingDatagrams())
        replies_.push_back(socket_.receiveDatagram().data());
    return replies_;
}

bool OscCommander::Ping(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    // Pongs already collected before this call are not counted.
    const std::size_t before = Replies().size();
    while (t.elapsed() < timeoutMs) {
        Send(QStringLiteral("ping"));
        // 25 pumps of 20 ms give about 500 ms between resends.
        for (int i = 0; i < 25; ++i) {
            Pump(20);
            const auto& r = Replies();
            for (std::size_t k = before; k < r.size(); ++k)
                if (r[k] == "/reply/ping pong") return true;
        }
    }
    return false;
}

}  // namespace nv::test
