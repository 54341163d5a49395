#pragma once
// One TCP server for one video player: it listens on loopback and every other address, takes one
// client at a time and refuses a second one while the first is connected (a second copy of a
// player must not steal the link of the one that plays).
//
// Threads: main thread only; the callbacks run there.
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace nv::video {

class PlayerServer {
  public:
    explicit PlayerServer(QString name);
    ~PlayerServer();
    PlayerServer(const PlayerServer&) = delete;
    PlayerServer& operator=(const PlayerServer&) = delete;

    // False when the port cannot be taken.
    bool Listen(quint16 port, const QHostAddress& address = QHostAddress::Any);
    void Close();
    bool Listening() const { return server_.isListening(); }
    quint16 Port() const { return server_.serverPort(); }
    bool Connected() const { return client_ != nullptr; }
    // Sends while a client is connected; false otherwise. Send failures are not reported further.
    bool Send(const QByteArray& bytes);

    std::function<void()> onConnected;
    std::function<void()> onDisconnected;
    // A second client was turned away.
    std::function<void()> onRefused;
    std::function<void(const QByteArray& chunk)> onData;
    std::function<void(const QString& error)> onError;

  private:
    void Accept();
    void Drop();

    QString name_;
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
};

}  // namespace nv::video
