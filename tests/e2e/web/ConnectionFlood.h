#pragma once
// A stranger on the network, on loopback: many TCP connections to one port from a source address
// of its own (127.0.0.x), held idle or trickling a request a byte at a time, opened again as
// soon as the server drops them, for as long as the flood lives.
//
// Threads: one test thread; the sockets live in its event loop.
#include <QHostAddress>
#include <QTimer>
#include <memory>
#include <vector>

class QTcpSocket;

namespace nv::test {

class ConnectionFlood {
  public:
    enum class Kind { Idle, Slow };
    ConnectionFlood(QHostAddress from, quint16 port, int connections, Kind kind);
    ~ConnectionFlood();
    // Connections open now.
    int Open() const;
    // Connections the server dropped (each opened again).
    int Dropped() const { return dropped_; }

  private:
    void Connect(std::size_t i);

    QHostAddress from_;
    quint16 port_;
    Kind kind_;
    std::vector<std::unique_ptr<QTcpSocket>> sockets_;
    QTimer trickle_;
    int dropped_ = 0;
    bool ending_ = false;
};

}  // namespace nv::test
