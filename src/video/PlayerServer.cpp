#include "video/PlayerServer.h"

#include "support/Log.h"

namespace nv::video {

PlayerServer::PlayerServer(QString name) : name_(std::move(name)) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
}

PlayerServer::~PlayerServer() {
    onDisconnected = nullptr;
    Close();
}

bool PlayerServer::Listen(quint16 port, const QHostAddress& address) {
    if (server_.isListening()) return true;
    return server_.listen(address, port);
}

void PlayerServer::Close() {
    server_.close();
    Drop();
}

bool PlayerServer::Send(const QByteArray& bytes) {
    if (!client_) return false;
    client_->write(bytes);
    client_->flush();
    return true;
}

void PlayerServer::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        if (client_) {
            Log(name_ + QStringLiteral(": a second player connection was refused"));
            socket->abort();
            socket->deleteLater();
            if (onRefused) onRefused();
            continue;
        }
        client_ = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (socket != client_) return;
            const QByteArray chunk = socket->readAll();
            // Handled from the event loop, not inside readyRead: a reply may lead to a wait for
            // the next reply of the same player (a "done" moves on to a video cue whose "open"
            // is awaited), and a socket does not report new data while its readyRead runs.
            QMetaObject::invokeMethod(
                &server_,
                [this, chunk] {
                    if (onData) onData(chunk);
                },
                Qt::QueuedConnection);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            if (socket != client_) return;
            Drop();
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                         [this, socket](QAbstractSocket::SocketError e) {
                             if (socket != client_ || e == QAbstractSocket::RemoteHostClosedError) return;
                             if (onError) onError(QString::number(static_cast<int>(e)));
                         });
        if (onConnected) onConnected();
    }
}

void PlayerServer::Drop() {
    QTcpSocket* old = client_;
    if (!old) return;
    client_ = nullptr;
    old->disconnect();
    old->abort();
    old->deleteLater();
    if (onDisconnected) onDisconnected();
}

}  // namespace nv::video
