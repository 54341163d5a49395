#pragma once
// The HTTP server of the web remote: GET and HEAD of the files in the page's folder, plus
// "/velmori-config.js", which tells the page the WebSocket port of the show program. One request
// per connection (the answer closes it). Heads that are too long, too slow (a time-out per
// connection) or malformed are answered with their error status and closed; connections beyond
// the limit are closed at once. Everything refused is logged.
//
// Threads: main thread only.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>

#include "velmori/HttpRequest.h"

class QTcpSocket;

namespace velmori {

class PageServer : public QObject {
  public:
    struct Options {
        QString folder;
        int webSocketPort = 62002;
        int maxConnections = 64;
        int headTimeoutMs = 10000;
        qint64 maxFileBytes = 4 * 1024 * 1024;
        HttpLimits limits;
    };

    explicit PageServer(Options options);

    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const { return server_.serverPort(); }
    QString ErrorString() const { return server_.errorString(); }

    // A line for the log.
    std::function<void(const QString&)> log;

  private:
    void Accept();
    void Read(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const HttpRequest& request);
    void Send(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body,
              bool headOnly);
    void Log(const QString& text) const;

    Options options_;
    QTcpServer server_;
    int open_ = 0;
};

}  // namespace velmori
