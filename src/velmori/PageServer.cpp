#include "velmori/PageServer.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include "velmori/PageFiles.h"

namespace velmori {
namespace {

const char* kBufferProperty = "velmoriHead";

QString PeerOf(const QTcpSocket* s) {
    return s->peerAddress().toString() + QLatin1Char(':') + QString::number(s->peerPort());
}

}  // namespace

PageServer::PageServer(Options options) : options_(std::move(options)) {
    server_.setMaxPendingConnections(options_.maxConnections);
    connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

bool PageServer::Listen(const QHostAddress& address, quint16 port) {
    return server_.listen(address, port);
}

void PageServer::Log(const QString& text) const {
    if (log) log(text);
}

void PageServer::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        if (open_ >= options_.maxConnections) {
            Log(QStringLiteral("refused ") + PeerOf(socket) + QStringLiteral(": too many connections"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++open_;
        socket->setReadBufferSize(options_.limits.maxHeadBytes + 1);
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            Log(QStringLiteral("refused ") + PeerOf(socket) + QStringLiteral(": no whole request in time"));
            Send(socket, 408, "text/plain; charset=utf-8", "Request Timeout\n", false);
        });
        timer->start(options_.headTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --open_;
            socket->deleteLater();
        });
    }
}

void PageServer::Read(QTcpSocket* socket) {
    if (socket->property("velmoriAnswered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray head = socket->property(kBufferProperty).toByteArray();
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
    if (!headOnly) out += body;
    socket->write(out);
    socket->disconnectFromHost();
}

}  // namespace velmori
