#pragma once
// The HTTP server of the web remote: GET and HEAD of the files in the page's folder, plus
// "/velmori-config.js", which tells the page the WebSocket port of the show program. One request
// per connection (the answer closes it). Heads that are too long or malformed are answered with
// their error status and closed; a head must be whole within headTimeoutMs of the connection,
// however slowly it trickles in.
//
// Nobody can keep the page from a phone: one address holds at most maxPerAddress connections, and
// when all maxConnections are taken a connection from an address that holds fewer than
// kFreshAddress connections takes the place of the oldest one of the address holding most. What
// is refused is summed up in the log, not logged connection by connection.
//
// Threads: main thread only.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <map>
#include <vector>
#include <functional>

#include "velmori/HttpRequest.h"

class QTcpSocket;

namespace velmori {

class PageServer : public QObject {
  public:
    struct Options {
        QString folder;
        int webSocketPort = 62002;
        int maxConnections = 256;
        int maxPerAddress = 16;
        int headTimeoutMs = 2000;
        qint64 maxFileBytes = 4 * 1024 * 1024;
        HttpLimits limits;
    };

    // An address with fewer connections than this may take the place of another's.
    static constexpr int kFreshAddress = 2;

    explicit PageServer(Options options);
    int Open() const { return static_cast<int>(open_.size()); }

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
    void Refuse(const QString& why);
    void Forget(QTcpSocket* socket);
    // Makes room for a new address; false when there is none to make.
    bool Evict();

    Options options_;
    QTcpServer server_;
    std::vector<QTcpSocket*> open_;  // oldest first
    std::map<QString, int> perAddress_;
    int refused_ = 0;
    QString refusedWhy_;
    QTimer refusedTimer_;
};

}  // namespace velmori
