/*
 * Accepts browser connections and checks each against the per-address and total limits. It gathers
 * the request head on the socket until ParseHttpRequest gives a verdict, then writes one answer
 * and closes the connection. open_ and perAddress_ count the places taken: Accept adds to both,
 * and the timeout, an eviction and the disconnected signal remove through Forget. Send marks the
 * socket answered, so later bytes are dropped. Refuse logs the first refusal at once and sums the
 * rest each second.
 */
#include "velmori/PageServer.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "velmori/PageFiles.h"

namespace velmori {
namespace {

const char* kBufferProperty = "velmoriHead";

// IPv4 addresses mapped into IPv6 turn back into IPv4 and the scope is dropped, so one host counts
// under one key however it connected.
QString AddressOf(const QTcpSocket* s) {
    QHostAddress a = s->peerAddress();
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped) a = QHostAddress(v4);
    a.setScopeId(QString());
    return a.toString();
}

QString PeerOf(const QTcpSocket* s) {
    return AddressOf(s) + QLatin1Char(':') + QString::number(s->peerPort());
}

}  // namespace

PageServer::PageServer(Options options) : options_(std::move(options)) {
    server_.setMaxPendingConnections(options_.maxConnections);
    connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
    connect(&server_, &QTcpServer::acceptError, this,
            [this](QAbstractSocket::SocketError) { Refuse(QStringLiteral("not accepted: ") + server_.errorString()); });
    // While this one-second timer runs, refusals are only counted; on timeout it logs the count
    // and restarts if any came, and it stops after a quiet second.
    refusedTimer_.setSingleShot(true);
    refusedTimer_.setInterval(1000);
    connect(&refusedTimer_, &QTimer::timeout, this, [this] {
        if (refused_ == 0) return;
        Log(QStringLiteral("refused %1 more connections in the last second (last: %2)").arg(refused_).arg(refusedWhy_));
        refused_ = 0;
        refusedTimer_.start();
    });
}

void PageServer::Refuse(const QString& why) {
    if (refusedTimer_.isActive()) {
        ++refused_;
        refusedWhy_ = why;
        return;
    }
    Log(QStringLiteral("refused ") + why);
    refusedTimer_.start();
}

void PageServer::Forget(QTcpSocket* socket) {
    // A socket already forgotten, for example after its timeout, is not found, so no count drops
    // twice.
    const auto it = std::find(open_.begin(), open_.end(), socket);
    if (it == open_.end()) return;
    open_.erase(it);
    const QString address = socket->property("velmoriAddress").toString();
    if (--perAddress_[address] <= 0) perAddress_.erase(address);
}

bool PageServer::Evict() {
    QString crowded;
    int most = 0;
    for (const auto& [address, count] : perAddress_)
        if (count > most) {
            most = count;
            crowded = address;
        }
    // An address must hold at least kFreshAddress places to lose one; when every address holds a
    // single connection, nobody is evicted.
    if (most < kFreshAddress) return false;
    // open_ is oldest first, so the first match is the crowded address's oldest connection; the
    // loop returns right after Forget erases from open_.
    for (QTcpSocket* s : open_)
        if (s->property("velmoriAddress").toString() == crowded) {
            Refuse(PeerOf(s) + QStringLiteral(": its place went to a new address"));
            Forget(s);
            s->abort();
            return true;
        }
    return false;
}

bool PageServer::Listen(const QHostAddress& address, quint16 port) {
    return server_.listen(address, port);
}

void PageServer::Log(const QString& text) const {
    if (log) log(text);
}

void PageServer::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        const QString address = AddressOf(socket);
        const int mine = perAddress_.count(address) ? perAddress_[address] : 0;
        QString why;
        // With the defaults and all 256 places taken, a newcomer holding none asks Evict, which
        // closes the oldest connection of, say, an address holding 16; a newcomer already holding
        // 2 is refused.
        if (mine >= options_.maxPerAddress)
            why = QStringLiteral(": %1 connections from that address already").arg(mine);
        else if (Open() >= options_.maxConnections && (mine >= kFreshAddress || !Evict()))
            why = QStringLiteral(": too many connections");
        if (!why.isEmpty()) {
            Refuse(PeerOf(socket) + why);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setProperty("velmoriAddress", address);
        open_.push_back(socket);
        ++perAddress_[address];
        // Qt buffers at most one byte past the head limit, so a longer head is seen and refused
        // without being held in memory.
        socket->setReadBufferSize(options_.limits.maxHeadBytes + 1);
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            Refuse(PeerOf(socket) + QStringLiteral(": no whole request in time"));
            // The place is free at once, whether or not the client ever reads the answer.
            Forget(socket);
            Send(socket, 408, "text/plain; charset=utf-8", "Request Timeout\n", false);
            // Gives the 408 half a second to go out, then drops the connection regardless.
            QTimer::singleShot(500, socket, [socket] { socket->abort(); });
        });
        timer->start(options_.headTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            Forget(socket);
            socket->deleteLater();
        });
    }
}

void PageServer::Read(QTcpSocket* socket) {
    // After an answer, further bytes are read and dropped so they do not pile up.
    if (socket->property("velmoriAnswered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray head = socket->property(kBufferProperty).toByteArray();
    // Reads only what brings the head to maxHeadBytes + 1, one byte past the limit, which is
    // enough for ParseHttpRequest to answer 431.
    head += socket->read(options_.limits.maxHeadBytes + 1 - head.size());
    const HttpParse parse = ParseHttpRequest(head, options_.limits);
    switch (parse.state) {
        case HttpParse::State::Incomplete:
            socket->setProperty(kBufferProperty, head);
            break;
        case HttpParse::State::Refused:
            Log(QStringLiteral("refused ") + PeerOf(socket) +
                QStringLiteral(": %1 %2")
                    .arg(parse.status)
                    .arg(QString::fromLatin1(StatusText(parse.status))));
            Send(socket, parse.status, "text/plain; charset=utf-8", StatusText(parse.status) + '\n', false);
            break;
        case HttpParse::State::Complete:
            Answer(socket, parse.request);
            break;
    }
}

void PageServer::Answer(QTcpSocket* socket, const HttpRequest& request) {
    const bool headOnly = request.method == "HEAD";
    const qsizetype query = request.target.indexOf('?');
    const QByteArray path = query < 0 ? request.target : request.target.left(query);
    // The config script is matched on the path without the query and before the folder is
    // searched, so no file can shadow it.
    if (path == "/velmori-config.js") {
        Send(socket, 200, "text/javascript; charset=utf-8",
             QByteArray("window.velmoriConfig = { webSocketPort: ") +
                 QByteArray::number(options_.webSocketPort) + " };\n",
             headOnly);
        return;
    }
    const PageFile file = ResolvePageFile(options_.folder, request.target);
    if (file.verdict == PageFile::Verdict::Forbidden) {
        Log(QStringLiteral("refused ") + PeerOf(socket) + QStringLiteral(": ") +
            QString::fromLatin1(request.target) + QStringLiteral(" is outside the page"));
        Send(socket, 403, "text/plain; charset=utf-8", "Forbidden\n", headOnly);
        return;
    }
    QFile f(file.path);
    // A file larger than maxFileBytes is answered as missing rather than read.
    if (file.verdict == PageFile::Verdict::NotFound || f.size() > options_.maxFileBytes ||
        !f.open(QIODevice::ReadOnly)) {
        Send(socket, 404, "text/plain; charset=utf-8", "Not Found\n", headOnly);
        return;
    }
    Send(socket, 200, file.contentType, f.readAll(), headOnly);
}

void PageServer::Send(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body,
                      bool headOnly) {
    socket->setProperty("velmoriAnswered", true);
    socket->setProperty(kBufferProperty, QVariant());
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "X-Frame-Options: DENY\r\n";
    out += "Referrer-Policy: no-referrer\r\n";
    out +=
        "Content-Security-Policy: default-src 'self'; connect-src 'self' ws: wss:; frame-ancestors "
        "'none'\r\n";
    if (status == 405) out += "Allow: GET, HEAD\r\n";
    out += "Connection: close\r\n\r\n";
    // For HEAD, Content-Length still gives the body's size, but only the head is written.
    if (!headOnly) out += body;
    socket->write(out);
    // disconnectFromHost waits until the written bytes are sent before closing, which ends the one
    // request this connection carries.
    socket->disconnectFromHost();
}

}  // namespace velmori
