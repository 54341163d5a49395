#pragma once
// The WebSocket server the web remote's pages connect to. Every accepted text message goes to
// the command processor unchanged; the processor answers through WebRemoteLink: the cue list and
// "pong" go back to the page that asked (to the first page when no page is asking), and every
// page hears "next" + row when a cue is selected, so all phones follow the show. The cue list is
// followed by "next" + the selected row, so a page that just connected shows where the show is.
//
// A connection is accepted only when it passes the access rules (the page's key, its Origin);
// refused ones are closed at once and never count as connected. Binary frames, frames or messages
// over the size limit, invalid UTF-8 (Qt closes those itself), more clients than the limit and
// more messages per second than the limit are refused and logged; the show goes on. Every page
// is pinged at an interval and dropped when it has not answered the previous ping.
//
// Threads: main thread only. onMessage may run nested event loops (a selection waits for its cue)
// in which other pages' messages are handled; sockets are deleted later, never under a running
// handler.
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "remote/commands/WebRemoteLink.h"
#include "remote/web/WebRemoteAccess.h"

class QWebSocket;
class QWebSocketServer;

namespace nv::web {

class WebRemoteServer : public QObject, public WebRemoteLink {
  public:
    struct Limits {
        int maxClients = 100;
        qint64 maxMessageBytes = 4096;
        int maxMessagesPerSecond = 50;
        int pingMs = 10000;
    };

    // `server` is the listening socket to use (made by the caller, not yet listening).
    WebRemoteServer(std::unique_ptr<QWebSocketServer> server, QHostAddress address, quint16 port,
                    AccessRules rules, Limits limits);
    ~WebRemoteServer() override;

    // Starts listening; false (logged) when the port cannot be had.
    bool Start();
    // Closes every connection and stops listening.
    void Stop();
    bool Listening() const;
    quint16 ServerPort() const;
    int ClientCount() const { return static_cast<int>(clients_.size()); }

    // Each text message of an accepted page.
    std::function<void(const QString& text)> onMessage;
    // The cue list's names, row by row (the cue list message).
    std::function<QStringList()> cueNames;
    // The selected row (0-based, -1 none): a page that asks for the list hears it right after.
    std::function<int()> selectedRow;
    // A page connected (true) or the last one left (false).
    std::function<void(bool connected)> onConnectedChanged;

    // WebRemoteLink
    bool Connected() const override { return !clients_.empty(); }
    bool SendCueList() override;
    bool SendText(const QString& text) override;

    // "next" + row to every page.
    void SendNext(int row);

  private:
    struct Client {
        QWebSocket* socket = nullptr;
        bool awaitingPong = false;
        qint64 windowStartMs = 0;
        int messagesInWindow = 0;
        bool floodLogged = false;
    };

    void NewConnection();
    void Accept(QWebSocket* socket);
    void TextReceived(QWebSocket* socket, const QString& text);
    void BinaryReceived(QWebSocket* socket);
    void Disconnected(QWebSocket* socket);
    void PingAll();
    Client* Find(QWebSocket* socket);
    // The page a reply goes to: the one whose message is being handled, else the first.
    QWebSocket* ReplyTarget() const;
    bool WithinRate(Client& client);
    void Release(QWebSocket* socket);
    void ReleaseLeft();

    std::unique_ptr<QWebSocketServer> server_;
    QHostAddress address_;
    quint16 port_;
    AccessRules rules_;
    Limits limits_;
    std::vector<Client> clients_;
    QPointer<QWebSocket> asking_;
    int handling_ = 0;
    std::vector<QWebSocket*> left_;
    QTimer pingTimer_;
};

}  // namespace nv::web
