/*
 * Accepts TCP connections for one player. Each new socket becomes a candidate with its own
 * deadline timer and byte buffer, and CandidateData promotes it to client_ once isReply accepts
 * what it has sent. Promote drops every other candidate and raises generation_; from then on new
 * connections are aborted and counted in refused_ until Drop clears client_. Data from the client
 * reaches onData through Deliver, queued on the event loop and discarded when the generation
 * changed in between. Close stops listening, drops candidates without counting them and drops the
 * player.
 */
#include "video/PlayerServer.h"

#include <algorithm>

#include "support/Log.h"

namespace nv::video {

PlayerServer::PlayerServer(QString name, int firstWordMs) : name_(std::move(name)), firstWordMs_(firstWordMs) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
}

// The callbacks are cleared first, so Close reports no disconnection or refusal during
// destruction.
PlayerServer::~PlayerServer() {
    onDisconnected = nullptr;
    onRefused = nullptr;
    Close();
}

bool PlayerServer::Listen(quint16 port, const QHostAddress& address) {
    // A second call while listening returns true without listening again, whatever port it names.
    if (server_.isListening()) return true;
    return server_.listen(address, port);
}

void PlayerServer::Close() {
    server_.close();
    while (!candidates_.empty())
        DropCandidate(candidates_.front().socket, {});
    Drop();
}

bool PlayerServer::Send(const QByteArray& bytes) {
    // True only means a player held the link; the bytes are written and flushed without checking
    // the result.
    if (!client_) return false;
    client_->write(bytes);
    client_->flush();
    return true;
}

void PlayerServer::DropPlayer() {
    Drop();
}

QString PlayerServer::Peer(const QTcpSocket* socket) {
    return socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
}

void PlayerServer::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // While a player holds the link every newcomer is aborted at once and counted.
        if (client_) {
            ++refused_;
            const QString who = Peer(socket);
            socket->abort();
            socket->deleteLater();
            if (onRefused) onRefused(QStringLiteral("a connection from %1 was refused: a player holds the link").arg(who));
            continue;
        }
        // With kMaxCandidates waiting, the oldest is dropped before the new one joins, so at most
        // 16 wait.
        if (candidates_.size() >= kMaxCandidates)
            DropCandidate(candidates_.front().socket, QStringLiteral("too many connections wait to speak"));
        Candidate c;
        c.socket = socket;
        c.deadline = new QTimer;
        c.deadline->setSingleShot(true);
        // The socket is the handler's context, so the timeout handler goes with the socket; data
        // pending at the deadline is read first, and the socket is dropped only if it is still a
        // candidate after that.
        QObject::connect(c.deadline, &QTimer::timeout, socket, [this, socket] {
            // What arrived while this program was busy counts before the time is up.
            CandidateData(socket);
            if (std::any_of(candidates_.begin(), candidates_.end(),
                            [socket](const Candidate& k) { return k.socket == socket; }))
                DropCandidate(socket, QStringLiteral("it said nothing a player says within %1 ms").arg(firstWordMs_));
        });
        c.deadline->start(firstWordMs_);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (socket == client_) {
                // Handled from the event loop, not inside readyRead: a reply may lead to a wait
                // for the next reply of the same player, and a socket does not report new data
                // while its readyRead runs.
                Deliver(socket->readAll());
                return;
            }
            CandidateData(socket);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            if (socket == client_) {
                Drop();
                return;
            }
            DropCandidate(socket, QStringLiteral("it went away before it said a word"));
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                         [this, socket](QAbstractSocket::SocketError e) {
                             // Only errors of the player reach onError, as their enum number; a
                             // remote close is left to the disconnected handler.
                             if (socket != client_ || e == QAbstractSocket::RemoteHostClosedError) return;
                             if (onError) onError(QString::number(static_cast<int>(e)));
                         });
        candidates_.push_back(std::move(c));
    }
}

void PlayerServer::CandidateData(QTcpSocket* socket) {
    auto it = std::find_if(candidates_.begin(), candidates_.end(),
                           [socket](const Candidate& c) { return c.socket == socket; });
    if (it == candidates_.end()) return;
    // Bytes accumulate across reads, so isReply judges everything sent so far and a word split
    // over two packets still counts.
    it->received += socket->readAll();
    if (isReply && isReply(it->received)) {
        Promote(socket, it->received);
        return;
    }
    // Without isReply nothing is promoted; such a candidate goes after more than 4096 bytes or at
    // its deadline.
    if (it->received.size() > kMaxCandidateBytes)
        DropCandidate(socket, QStringLiteral("it sent %1 bytes and not one word a player says").arg(it->received.size()));
}

void PlayerServer::DropCandidate(QTcpSocket* socket, const QString& why) {
    auto it = std::find_if(candidates_.begin(), candidates_.end(),
                           [socket](const Candidate& c) { return c.socket == socket; });
    if (it == candidates_.end()) return;
    const QString who = Peer(socket);
    // Removed from the list and its handlers cut before the abort, so the socket's own
    // disconnected handler does not run for it again.
    Forget(socket);
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    if (why.isEmpty()) return;
    ++dropped_;
    if (onRefused) onRefused(QStringLiteral("a connection from %1 was dropped: %2").arg(who, why));
}

// The first words come by value: Forget erases the candidate whose buffer they came from.
void PlayerServer::Promote(QTcpSocket* socket, QByteArray firstWords) {
    Forget(socket);
    client_ = socket;
    // Raising the generation voids any delivery still queued for an earlier player.
    ++generation_;
    Log(name_ + QStringLiteral(": the player at ") + Peer(socket) + QStringLiteral(" took the link"));
    // The other candidates were strangers, or a second copy that came too late.
    while (!candidates_.empty())
        DropCandidate(candidates_.front().socket, QStringLiteral("a player took the link"));
    if (onConnected) onConnected();
    // Sent after onConnected, and queued, so the owner learns of the connection before its first
    // words arrive.
    Deliver(firstWords);
}

void PlayerServer::Forget(QTcpSocket* socket) {
    auto it = std::find_if(candidates_.begin(), candidates_.end(),
                           [socket](const Candidate& c) { return c.socket == socket; });
    if (it == candidates_.end()) return;
    it->deadline->stop();
    it->deadline->deleteLater();
    candidates_.erase(it);
}

void PlayerServer::Deliver(const QByteArray& chunk) {
    const std::uint64_t from = generation_;
    // Queued on the server object with the chunk captured by copy, so onData runs from the event
    // loop after the current handler returns.
    QMetaObject::invokeMethod(
        &server_,
        [this, chunk, from] {
            // Words of a connection that has gone since are not the next player's.
            if (!client_ || from != generation_) return;
            if (onData) onData(chunk);
        },
        Qt::QueuedConnection);
}

void PlayerServer::Drop() {
    QTcpSocket* old = client_;
    if (!old) return;
    // client_ is cleared before the abort so that nothing treats the old socket as the player
    // again; onDisconnected comes last.
    client_ = nullptr;
    old->disconnect();
    old->abort();
    old->deleteLater();
    if (onDisconnected) onDisconnected();
}

}  // namespace nv::video
