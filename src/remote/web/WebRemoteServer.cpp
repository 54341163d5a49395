#include "remote/web/WebRemoteServer.h"

#include <QDateTime>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>

#include "remote/web/WebRemoteTexts.h"
#include "support/Log.h"

namespace nv::web {
namespace {

QString Peer(const QWebSocket* socket) {
    return socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
}

}  // namespace

WebRemoteServer::WebRemoteServer(std::unique_ptr<QWebSocketServer> server, QHostAddress address, quint16 port,
                                 AccessRules rules, Limits limits)
    : server_(std::move(server)),
      address_(std::move(address)),
      port_(port),
      rules_(std::move(rules)),
      limits_(limits) {
    server_->setParent(nullptr);
    server_->setMaxPendingConnections(std::max(1, limits_.maxClients));
    connect(server_.get(), &QWebSocketServer::newConnection, this, [this] { NewConnection(); });
    connect(server_.get(), &QWebSocketServer::serverError, this, [](QWebSocketProtocol::CloseCode) {});
    connect(server_.get(), &QWebSocketServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        Log(QStringLiteral("WSError: ") + server_->errorString());
    });
    pingTimer_.setInterval(std::max(100, limits_.pingMs));
    connect(&pingTimer_, &QTimer::timeout, this, [this] { PingAll(); });
}

WebRemoteServer::~WebRemoteServer() {
    // Whoever set the callbacks may be half gone: the pages are closed without telling them.
    onConnectedChanged = nullptr;
    onMessage = nullptr;
    Stop();
}

bool WebRemoteServer::Start() {
    if (server_->isListening()) return true;
    if (!server_->listen(address_, port_)) {
        Log(QStringLiteral("WSError: port %1: ").arg(port_) + server_->errorString());
        return false;
    }
    pingTimer_.start();
    return true;
}

void WebRemoteServer::Stop() {
    pingTimer_.stop();
    if (server_->isListening()) server_->close();
    const bool had = !clients_.empty();
    std::vector<Client> leaving;
    leaving.swap(clients_);
    for (Client& c : leaving) {
        c.socket->disconnect(this);
        c.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        Release(c.socket);
    }
    if (had && onConnectedChanged) onConnectedChanged(false);
}

bool WebRemoteServer::Listening() const {
    return server_->isListening();
}

quint16 WebRemoteServer::ServerPort() const {
    return server_->serverPort();
}

void WebRemoteServer::NewConnection() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        const AccessVerdict verdict = CheckAccess(rules_, socket->requestUrl(), socket->origin());
        if (verdict != AccessVerdict::Allowed) {
            Log(QStringLiteral("WSRefused: ") + Peer(socket) + QStringLiteral(", ") + VerdictText(verdict));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("not allowed"));
            socket->deleteLater();
            continue;
        }
        if (static_cast<int>(clients_.size()) >= limits_.maxClients) {
            Log(QStringLiteral("WSRefused: ") + Peer(socket) +
                QStringLiteral(", %1 pages already").arg(clients_.size()));
            socket->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("too many pages"));
            socket->deleteLater();
            continue;
        }
        Accept(socket);
    }
}

void WebRemoteServer::Accept(QWebSocket* socket) {
    socket->setParent(this);
    socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(limits_.maxMessageBytes));
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(limits_.maxMessageBytes));
    Client c;
    c.socket = socket;
    c.windowStartMs = QDateTime::currentMSecsSinceEpoch();
    clients_.push_back(c);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { TextReceived(socket, text); });
    connect(socket, &QWebSocket::binaryFrameReceived, this, [this, socket](const QByteArray&, bool final) {
        if (final) BinaryReceived(socket);
    });
    connect(socket, &QWebSocket::pong, this, [this, socket](quint64, const QByteArray&) {
        if (Client* c = Find(socket)) c->awaitingPong = false;
    });
    connect(
        socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [socket](QAbstractSocket::SocketError) { Log(QStringLiteral("WSError: ") + socket->errorString()); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { Disconnected(socket); });
    Log(QStringLiteral("WSConnected"));
    if (onConnectedChanged) onConnectedChanged(true);
}

WebRemoteServer::Client* WebRemoteServer::Find(QWebSocket* socket) {
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [socket](const Client& c) { return c.socket == socket; });
    return it == clients_.end() ? nullptr : &*it;
}

bool WebRemoteServer::WithinRate(Client& client) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - client.windowStartMs >= 1000) {
        client.windowStartMs = now;
        client.messagesInWindow = 0;
        client.floodLogged = false;
    }
    if (++client.messagesInWindow <= limits_.maxMessagesPerSecond) return true;
    if (!client.floodLogged) {
        client.floodLogged = true;
        Log(QStringLiteral("WSRefused: more than %1 messages a second from ")
                .arg(limits_.maxMessagesPerSecond) +
            Peer(client.socket) + QStringLiteral("; the rest of this second is dropped"));
    }
    return false;
}

void WebRemoteServer::TextReceived(QWebSocket* socket, const QString& text) {
    Client* c = Find(socket);
    if (!c || !WithinRate(*c)) return;
    Log(QStringLiteral("WSRcvd: ") + text);
    if (!onMessage) return;
    // Replies made while this message is handled go back to its page. A nested message from
    // another page takes over and hands back afterwards.
    QPointer<QWebSocket> before = asking_;
    asking_ = socket;
    ++handling_;
    onMessage(text);
    --handling_;
    asking_ = before;
    if (handling_ == 0) ReleaseLeft();
}

void WebRemoteServer::Release(QWebSocket* socket) {
    socket->disconnect(this);
    // A page that left while messages were handled may have its own signal still on the stack
    // below the nested event loop: it is deleted once the outermost handler has returned.
    if (handling_ > 0)
        left_.push_back(socket);
    else
        socket->deleteLater();
}

void WebRemoteServer::ReleaseLeft() {
    for (QWebSocket* s : left_)
        s->deleteLater();
    left_.clear();
}

void WebRemoteServer::BinaryReceived(QWebSocket* socket) {
    if (!Find(socket)) return;
    Log(QStringLiteral("WSRefused: a binary message from ") + Peer(socket) +
        QStringLiteral("; the page speaks text"));
    socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("text only"));
}

void WebRemoteServer::Disconnected(QWebSocket* socket) {
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [socket](const Client& c) { return c.socket == socket; });
    if (it == clients_.end()) return;
    clients_.erase(it);
    Release(socket);
    Log(QStringLiteral("WSDisconnected"));
    if (clients_.empty() && onConnectedChanged) onConnectedChanged(false);
}

void WebRemoteServer::PingAll() {
    // Copies: aborting a socket may remove it from the list at once.
    std::vector<QWebSocket*> silent;
    for (Client& c : clients_) {
        if (c.awaitingPong) {
            silent.push_back(c.socket);
        } else {
            c.awaitingPong = true;
            c.socket->ping();
        }
    }
    for (QWebSocket* s : silent) {
        if (!Find(s)) continue;
        Log(QStringLiteral("WSError: no answer to the ping from ") + Peer(s) + QStringLiteral("; dropped"));
        s->abort();
        Disconnected(s);
    }
}

QWebSocket* WebRemoteServer::ReplyTarget() const {
    if (asking_ && std::any_of(clients_.begin(), clients_.end(),
                               [this](const Client& c) { return c.socket == asking_.data(); }))
        return asking_.data();
    return clients_.empty() ? nullptr : clients_.front().socket;
}

bool WebRemoteServer::SendCueList() {
    QWebSocket* target = ReplyTarget();
    if (!target) return false;
    target->sendTextMessage(CueListMessage(cueNames ? cueNames() : QStringList()));
    const int row = selectedRow ? selectedRow() : -1;
    if (row >= 0) target->sendTextMessage(NextMessage(row));
    return true;
}

bool WebRemoteServer::SendText(const QString& text) {
    QWebSocket* target = ReplyTarget();
    if (!target) return false;
    target->sendTextMessage(text);
    return true;
}

void WebRemoteServer::SendNext(int row) {
    const QString message = NextMessage(row);
    for (const Client& c : clients_)
        c.socket->sendTextMessage(message);
}

}  // namespace nv::web
