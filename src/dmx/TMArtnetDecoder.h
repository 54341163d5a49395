#pragma once
// The Art-Net side of the DMX output: one UDP socket that sends ArtDmx packets to the node and
// ArtPoll requests, and hears the nodes' ArtPollReply answers (node discovery for Set Defaults).
//
// The socket is bound to `bindPort` (the Art-Net port 6454 in the program; tests pass 0 for a
// port of their own). When that port is taken the operator is told, and the socket takes any free
// port instead: frames still go out, only poll answers are not heard.
//
// The node address must be an IP address: a name is never looked up (a show must not wait for a
// name server), and an address that is none is logged once and nothing is sent to it.
//
// Threads: main thread only; datagrams arrive through the event loop.
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUdpSocket>
#include <cstdint>
#include <functional>

namespace nv {

class OperatorPort;

class TMArtnetDecoder {
  public:
    TMArtnetDecoder(OperatorPort& op, std::uint16_t bindPort, std::uint16_t destinationPort);
    TMArtnetDecoder(const TMArtnetDecoder&) = delete;
    TMArtnetDecoder& operator=(const TMArtnetDecoder&) = delete;

    // Sends an ArtDmx with the first 512 bytes of `data` to `destination` (an IPv4 address). False
    // when nothing went out: no address (logged once), or the system refused the datagram (logged
    // and the operator told, once per run of failures).
    bool SendArtDMX(const QString& destination, int subnet, int universe, const std::uint8_t* data, int size);

    // Sends one ArtPoll to `destination` (the program broadcasts to 255.255.255.255).
    void DoArtPoll(const QHostAddress& destination = QHostAddress(QStringLiteral("255.255.255.255")));
    // Sends one ArtPoll and calls `done` with the node list once the first answer came, or after
    // `timeoutMs` without one. A poll still running is replaced.
    void PollForNodes(const QHostAddress& destination, int timeoutMs,
                      std::function<void(const QStringList&)> done);
    // The addresses of the nodes that answered a poll, in the order they first answered; never
    // cleared while the program runs.
    const QStringList& Nodes() const { return nodes_; }

    bool Bound() const { return bound_; }
    std::uint16_t LocalPort() const { return socket_.localPort(); }

  private:
    void ReadDatagrams();
    void ParseArtPoll(const QByteArray& packet);
    void FinishPoll();

    OperatorPort& op_;
    std::uint16_t destinationPort_;
    QUdpSocket socket_;
    bool bound_ = false;
    QStringList nodes_;
    QString badAddressLogged_;
    bool sendFailureLogged_ = false;
    QTimer pollTimer_;
    std::function<void(const QStringList&)> pollDone_;
};

}  // namespace nv
