#pragma once
// Sends text commands to the program as OSC strings at its base address ("/nvsound", ",s") from
// one UDP socket on loopback, and collects the raw replies the program sends back to that socket.
//
// Threads: one test thread; replies arrive while that thread pumps its events.
#include <QByteArray>
#include <QString>
#include <QUdpSocket>
#include <vector>

namespace nv::test {

class OscCommander {
  public:
    explicit OscCommander(int port);

    // The OSC message carrying `text`; false when the datagram could not be sent.
    bool Send(const QString& text);
    // Reads what arrived; returns every datagram received so far.
    const std::vector<QByteArray>& Replies();
    // Sends "ping" every 500 ms until "/reply/ping pong" comes back or `timeoutMs` pass.
    bool Ping(int timeoutMs);

    static QByteArray Message(const QString& text);

  private:
    int port_;
    QUdpSocket socket_;
    std::vector<QByteArray> replies_;
};

}  // namespace nv::test
