#pragma once
// One TCP server for one video player. It listens on loopback and every other address and serves
// one player at a time.
//
// A connection becomes the player only once it has said something a player says (`isReply`
// decides, on everything it sent so far): a real player greets at once, while an idle stranger on
// the port must not take the player's place. Until then it is a candidate with kFirstWordMs to
// speak; candidates that stay silent, talk nonsense or are too many are dropped. Once a player
// holds the link, further connections are refused (a second copy of a player must not steal the
// link of the one that plays). Refused and dropped connections are logged and counted, never
// more: strangers may connect thousands of times.
//
// Threads: main thread only; the callbacks run there.
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace nv::video {

class PlayerServer {
  public:
    // How long a new connection has to say its first word.
    static constexpr int kFirstWordMs = 5000;
    // Connections waiting for their first word; beyond that the oldest goes.
    static constexpr std::size_t kMaxCandidates = 16;
    // A candidate that sent this much without a word of a player is no player.
    static constexpr qsizetype kMaxCandidateBytes = 4096;

    explicit PlayerServer(QString name, int firstWordMs = kFirstWordMs);
    ~PlayerServer();
    PlayerServer(const PlayerServer&) = delete;
    PlayerServer& operator=(const PlayerServer&) = delete;

    // False when the port cannot be taken.
    bool Listen(quint16 port, const QHostAddress& address = QHostAddress::Any);
    void Close();
    bool Listening() const { return server_.isListening(); }
    quint16 Port() const { return server_.serverPort(); }
    bool Connected() const { return client_ != nullptr; }
    // Sends while a player is connected; false otherwise. Send failures are not reported further.
    bool Send(const QByteArray& bytes);
    // Ends the player's connection (as if it had gone away).
    void DropPlayer();

    // Connections refused because a player held the link, and candidates dropped.
    std::int64_t Refused() const { return refused_; }
    std::int64_t DroppedCandidates() const { return dropped_; }

    // Whether the bytes a candidate sent so far hold a word of a player.
    std::function<bool(const QByteArray& bytes)> isReply;
    // A connection became the player; its first words follow through onData.
    std::function<void()> onConnected;
    std::function<void()> onDisconnected;
    // A connection was turned away or dropped before it became the player (why, for the log).
    std::function<void(const QString& why)> onRefused;
    std::function<void(const QByteArray& chunk)> onData;
    std::function<void(const QString& error)> onError;

  private:
    struct Candidate {
        QTcpSocket* socket = nullptr;
        QByteArray received;
        QTimer* deadline = nullptr;  // goes with deleteLater: it may be the one firing
    };
    void Accept();
    void CandidateData(QTcpSocket* socket);
    void DropCandidate(QTcpSocket* socket, const QString& why);
    void Promote(QTcpSocket* socket, QByteArray firstWords);
    void Forget(QTcpSocket* socket);
    void Deliver(const QByteArray& chunk);
    void Drop();
    static QString Peer(const QTcpSocket* socket);

    QString name_;
    int firstWordMs_;
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    std::uint64_t generation_ = 0;  // counts the players that held the link
    std::vector<Candidate> candidates_;
    std::int64_t refused_ = 0;
    std::int64_t dropped_ = 0;
};

}  // namespace nv::video
