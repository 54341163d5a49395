/*
 * Opens a fixed number of loopback TCP connections bound to one source address and keeps every
 * slot filled. When a connection drops, it is counted and its slot reconnected on the next
 * event-loop turn. For Kind::Slow, a 200 ms timer writes to each connected socket. Once
 * destruction begins, ending_ stops all reconnection.
 */
#include "ConnectionFlood.h"

#include <QTcpSocket>

namespace nv::test {

ConnectionFlood::ConnectionFlood(QHostAddress from, quint16 port, int connections, Kind kind)
    : from_(std::move(from)), port_(port), kind_(kind) {
    sockets_.resize(static_cast<std::size_t>(connections));
    for (std::size_t i = 0; i < sockets_.size(); ++i)
        Connect(i);
    if (kind_ == Kind::Slow) {
        // One byte a connection every 200 ms: always busy, never done.
        QObject::connect(&trickle_, &QTimer::timeout, [this] {
            for (auto& s : sockets_)
                if (s && s->state() == QAbstractSocket::ConnectedState) s->write(s->property("sent").toBool() ? "x" : "GET / HTTP/1.1\r\nX-Slow: ");
            for (auto& s : sockets_)
                if (s) s->setProperty("sent", true);
        });
        trickle_.start(200);
    }
}

ConnectionFlood::~ConnectionFlood() {
    // Set first, so reconnections already queued through singleShot do nothing.
    ending_ = true;
    trickle_.stop();
    for (auto& s : sockets_)
        if (s) {
            QObject::disconnect(s.get(), nullptr, nullptr, nullptr);
            s->abort();
        }
}

void ConnectionFlood::Connect(std::size_t i) {
    auto s = std::make_unique<QTcpSocket>();
    s->bind(from_);
    QTcpSocket* raw = s.get();
    QObject::connect(raw, &QTcpSocket::disconnected, raw, [this, i] {
        if (ending_) return;
        ++dropped_;
        // Again at once, as a stranger would.
        QTimer::singleShot(0, [this, i] {
            if (!ending_) Connect(i);
        });
    });
    // Incoming data is read and dropped, so the receive buffers do not grow.
    QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw] { raw->readAll(); });
    s->connectToHost(QHostAddress::LocalHost, port_);
    if (sockets_[i]) {
        QObject::disconnect(sockets_[i].get(), nullptr, nullptr, nullptr);
        sockets_[i].release()->deleteLater();
    }
    sockets_[i] = std::move(s);
}

int ConnectionFlood::Open() const {
    int n = 0;
    for (const auto& s : sockets_)
        n += s && s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

}  // namespace nv::test
