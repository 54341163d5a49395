#pragma once
// The WebSocket server the web remote's pages connect to, on a plain TCP server with the
// handshake and frames read by this program (WebSocketHandshake, WebSocketFrames), so every
// limit is ours to set.
//
// Every accepted text message goes to the command processor unchanged, one message at a time and
// never inside another one's handling, in the order the pages sent them; only the urgent ones
// ("stopall", "burp") run at once, whatever waits. A page's "goto" still waiting replaces the
// one before it (only the last tap matters), and a page holds at most maxQueuedPerPage waiting
// messages (the oldest go). The processor answers through WebRemoteLink: the cue list and "pong"
// go back to the page that asked (to the first page when no page is asking), a failure goes back
// to its page as "error " + text, and every page hears "next" + row when a cue is selected and the
// list whenever it changes, so all phones follow the show.
//
// Strangers cannot hold it: a connection must finish its handshake within handshakeMs; one
// address holds at most maxPerAddress connections and all together at most maxConnections, and
// when all are taken a new address takes the place of an unfinished handshake of the most crowded
// one, so room is kept for other addresses; at most maxClients pages are open. A connection is accepted
// only when it passes the access rules (the page's key, its Origin); a refused page is told why in
// its close frame (1008). Binary, oversized, unmasked or malformed frames close their own
// connection with the code that says why; more messages per second than the limit are dropped;
// every page is pinged at an interval and dropped when it has not answered the previous ping. A
// page that goes without a close frame is logged as gone, not as an error. Nothing is logged with
// the page's key.
//
// Threads: main thread only. onMessage may run nested event loops (a selection waits for its cue)
// in which the urgent messages of any page are handled; sockets are deleted later, never under a
// running handler.
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "remote/commands/WebRemoteLink.h"
#include "remote/web/WebRemoteAccess.h"
#include "remote/web/WebSocketFrames.h"

class QTcpSocket;

namespace nv::web {

class WebRemoteServer : public QObject, public WebRemoteLink {
  public:
    struct Limits {
        int maxClients = 100;
        int maxConnections = 128;
        int maxPerAddress = 16;
        int handshakeMs = 2000;
        qint64 maxMessageBytes = 4096;
        int maxMessagesPerSecond = 50;
        int maxQueuedPerPage = 8;
        int pingMs = 10000;
        // A page that does not read what it is sent is dropped past this.
        qint64 maxUnsentBytes = 1024 * 1024;
    };

    // Listens on `address`:`port` once started.
    WebRemoteServer(QHostAddress address, quint16 port, AccessRules rules, Limits limits);
    ~WebRemoteServer() override;

    // Starts listening; false (logged) when the port cannot be had.
    bool Start();
    // Closes every connection and stops listening.
    void Stop();
    bool Listening() const { return server_.isListening(); }
    quint16 ServerPort() const { return server_.serverPort(); }
    QString ErrorString() const { return server_.errorString(); }
    // Open pages.
    int ClientCount() const;
    // Every connection, handshaking ones included.
    int ConnectionCount() const { return static_cast<int>(clients_.size()); }

    // Each text message of an accepted page; `answer` sends a failure's text back to that page.
    std::function<void(const QString& text, const std::function<void(const QString&)>& answer)> onMessage;
    // The cue list's names, row by row (the cue list message).
    std::function<QStringList()> cueNames;
    // The selected row (0-based, -1 none): a page that hears the list hears it right after.
    std::function<int()> selectedRow;
    // A page connected (true) or the last one left (false).
    std::function<void(bool connected)> onConnectedChanged;
    // Something the operator should know (refused floods of connections), for the status row.
    std::function<void(const QString& text)> onNotice;

    // WebRemoteLink
    bool Connected() const override { return ClientCount() > 0; }
    bool SendCueList() override;
    bool SendText(const QString& text) override;

    // "next" + row to every page.
    void SendNext(int row);
    // One text message to every page.
    void SendToAll(const QString& text);
    // The list (and the selection) to every page: the list changed.
    void SendCueListToAll();

  private:
    struct Client {
        QTcpSocket* socket = nullptr;
        QString address;
        bool open = false;     // the handshake is done and the page accepted
        bool closing = false;  // a close frame went out
        qint64 acceptedMs = 0;
        QByteArray head;
        std::unique_ptr<WsFrameReader> reader;
        bool awaitingPong = false;
        qint64 windowStartMs = 0;
        int messagesInWindow = 0;
        bool floodLogged = false;
    };
    struct Queued {
        QPointer<QTcpSocket> socket;
        QString text;
    };

    void NewConnection();
    void Read(QTcpSocket* socket);
    void ReadHandshake(Client& c);
    void Handle(QTcpSocket* socket, const WsEvent& event);
    void TextReceived(QTcpSocket* socket, const QString& text);
    void Enqueue(QTcpSocket* socket, const QString& text);
    void RunQueue();
    void Deliver(QTcpSocket* socket, const QString& text);
    void CloseWith(Client& c, int code, const QString& reason);
    void Disconnected(QTcpSocket* socket);
    void Drop(QTcpSocket* socket, const QString& why);
    void PingAll();
    void HandshakeTimeouts();
    void Refused(const QString& why);
    // Frees a connection for `address` when all are taken; false when there is none to free.
    bool MakeRoom(const QString& address);
    Client* Find(QTcpSocket* socket);
    const Client* Find(QTcpSocket* socket) const;
    bool Send(QTcpSocket* socket, const QByteArray& frame);
    // The page a reply goes to: the one whose message is being handled, else the first.
    QTcpSocket* ReplyTarget() const;
    bool WithinRate(Client& client);
    void Release(QTcpSocket* socket);
    void ReleaseLeft();

    QTcpServer server_;
    QHostAddress address_;
    quint16 port_;
    AccessRules rules_;
    Limits limits_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::map<QString, int> perAddress_;
    std::deque<Queued> queue_;
    bool running_ = false;
    bool runScheduled_ = false;
    QPointer<QTcpSocket> asking_;
    int handling_ = 0;
    std::vector<QTcpSocket*> left_;
    QTimer pingTimer_;
    QTimer handshakeTimer_;
    // Refused connections are summed up, not logged one by one.
    qint64 refusedSince_ = 0;
    int refused_ = 0;
    QString refusedWhy_;
    QTimer refusedTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nv::web
