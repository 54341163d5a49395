#pragma once
// Event loop, free ports and a datagram catcher for the link tests. Everything stays on loopback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "TestEventLoop.h"

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toHex(' ').toStdString() << '"';
}

namespace nv::test {

// The application exists from before the fixture's members are made (their sockets need its event
// dispatcher) until after they are gone.
class LinkTest : public ::testing::Test {
  protected:
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        return test::PumpUntil(done, timeoutMs);
    }
    static void PumpFor(int ms) { test::PumpFor(ms); }

    // A port nobody uses right now (bound and released at once).
    static quint16 FreeUdpPort() {
        QUdpSocket s;
        EXPECT_TRUE(s.bind(QHostAddress::LocalHost, 0));
        return s.localPort();
    }
    static quint16 FreeTcpPort() {
        QTcpServer s;
        EXPECT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        return s.serverPort();
    }

  private:
    // Declared first: made before the fixture's members, gone after them.
    TestApplication app_;
};

// A UDP socket on 127.0.0.1 that keeps every datagram it receives.
class DatagramCatcher {
  public:
    explicit DatagramCatcher(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0) {
        bound_ = socket_.bind(address, port);
        QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
            while (socket_.hasPendingDatagrams())
                received.push_back(socket_.receiveDatagram());
        });
    }
    bool Bound() const { return bound_; }
    quint16 Port() const { return socket_.localPort(); }
    QUdpSocket& Socket() { return socket_; }
    void Send(const QByteArray& bytes, quint16 port) {
        socket_.writeDatagram(bytes, QHostAddress::LocalHost, port);
    }

    std::vector<QNetworkDatagram> received;

  private:
    QUdpSocket socket_;
    bool bound_ = false;
};

}  // namespace nv::test
