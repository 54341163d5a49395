/*
 * Runs the browser remote's WebSocket server on a QTcpServer. Each accepted socket becomes a
 * Client that collects its upgrade request, passes the access check and then turns bytes into
 * frames with its own WsFrameReader. Text messages are rate-limited per page: urgent ones go
 * straight to onMessage, the rest wait in queue_ and run in turn from the event loop, with replies
 * routed to the asking page. Timers ping pages, drop slow handshakes and sum up refusals. Since
 * callbacks can reenter or destroy the server, alive_ is checked after them and sockets are
 * deleted only when no handler runs.
 */
#include "remote/web/WebRemoteServer.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>

#include "remote/commands/CommandProcessor.h"
#include "remote/web/WebRemoteTexts.h"
#include "remote/web/WebSocketHandshake.h"
#include "support/Log.h"

namespace nv::web {
namespace {

// Bytes read from one connection per turn of the event loop.
constexpr qint64 kReadChunk = 16 * 1024;

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// IPv4 peers of a dual-stack listener come as ::ffff:a.b.c.d; they count as the IPv4 address.
QString AddressOf(const QTcpSocket* socket) {
    QHostAddress a = socket->peerAddress();
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped) a = QHostAddress(v4);
    a.setScopeId(QString());
    return a.toString();
}

QString Peer(const QTcpSocket* socket) {
    return AddressOf(socket) + QLatin1Char(':') + QString::number(socket->peerPort());
}

}  // namespace

WebRemoteServer::WebRemoteServer(QHostAddress address, quint16 port, AccessRules rules, Limits limits)
    : address_(std::move(address)), port_(port), rules_(std::move(rules)), limits_(limits) {
    // At least one pending connection is allowed even when maxConnections is 0 or less.
    server_.setMaxPendingConnections(std::max(1, limits_.maxConnections));
    connect(&server_, &QTcpServer::newConnection, this, [this] { NewConnection(); });
    connect(&server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        // Out of descriptors, most likely: the show's own files come first.
        Refused(QStringLiteral("could not accept a connection: ") + server_.errorString());
    });
    // Pings go out no more often than every 100 ms.
    pingTimer_.setInterval(std::max(100, limits_.pingMs));
    connect(&pingTimer_, &QTimer::timeout, this, [this] { PingAll(); });
    // Timeouts are checked four times per handshake limit, kept between 50 and 500 ms: 5000 ms
    // gives 500 and 120 ms gives 50.
    handshakeTimer_.setInterval(std::clamp(limits_.handshakeMs / 4, 50, 500));
    connect(&handshakeTimer_, &QTimer::timeout, this, [this] { HandshakeTimeouts(); });
    refusedTimer_.setSingleShot(true);
    refusedTimer_.setInterval(1000);
    // Refused with an empty text marks the end of a second and writes the summary, if there is
    // one.
    connect(&refusedTimer_, &QTimer::timeout, this, [this] { Refused(QString()); });
}

// Lambdas holding a copy of alive_ see it turn false and stop touching members.
WebRemoteServer::~WebRemoteServer() {
    *alive_ = false;
    // Whoever set the callbacks may be half gone: the pages are closed without telling them.
    onConnectedChanged = nullptr;
    onMessage = nullptr;
    onNotice = nullptr;
    // Stop runs with the callbacks cleared, so nobody is told that pages left; sockets it had to
    // hold back are deleted by ReleaseLeft right after.
    Stop();
    ReleaseLeft();
}

bool WebRemoteServer::Start() {
    // Starting a listening server again does nothing; the timers run only once listening has
    // begun.
    if (server_.isListening()) return true;
    if (!server_.listen(address_, port_)) {
        Log(QStringLiteral("WSError: port %1: ").arg(port_) + server_.errorString());
        return false;
    }
    pingTimer_.start();
    handshakeTimer_.start();
    return true;
}

void WebRemoteServer::Stop() {
    pingTimer_.stop();
    handshakeTimer_.stop();
    if (server_.isListening()) server_.close();
    const bool had = ClientCount() > 0;
    std::vector<std::unique_ptr<Client>> leaving;
    // The clients are moved out first so Find no longer sees them while their sockets close, and
    // disconnect(this) keeps their signals away from this server.
    leaving.swap(clients_);
    perAddress_.clear();
    queue_.clear();
    for (auto& c : leaving) {
        c->socket->disconnect(this);
        // Only pages that finished the handshake get a close frame (1001, going away); connections
        // still in their handshake are just disconnected.
        if (c->open) c->socket->write(EncodeClose(1001, QStringLiteral("the show program stops")));
        c->socket->disconnectFromHost();
        Release(c->socket);
    }
    // `had` was taken before the list was emptied, so the callback fires only if a page was open.
    if (had && onConnectedChanged) onConnectedChanged(false);
}

int WebRemoteServer::ClientCount() const {
    // Only open pages not yet closing count; connections still in their handshake do not.
    return static_cast<int>(
        std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return c->open && !c->closing; }));
}

void WebRemoteServer::Refused(const QString& why) {
    // The first refusal of a series is logged at once, the rest summed up once a second.
    const qint64 now = NowMs();
    // The first refusal is logged at once and starts the one-second timer; refusals while it runs
    // are only counted, keeping the latest reason.
    if (!why.isEmpty()) {
        ++refused_;
        refusedWhy_ = why;
        if (refused_ > 1 || refusedTimer_.isActive()) {
            if (!refusedTimer_.isActive()) refusedTimer_.start();
            return;
        }
        refusedSince_ = now;
        Log(QStringLiteral("WSRefused: ") + why);
        refused_ = 0;
        refusedTimer_.start();
        return;
    }
    // The timer fired with no refusals in that second: the series ends and the timer stays off, so
    // the next refusal is again logged at once.
    if (refused_ == 0) return;
    // Seconds are rounded up: 2500 ms gives 3.
    const QString text = QStringLiteral("Web remote: %1 more connections refused in %2 s (last: %3)")
                             .arg(refused_)
                             .arg((now - refusedSince_ + 999) / 1000)
                             .arg(refusedWhy_);
    Log(QStringLiteral("WSRefused: ") + text);
    if (onNotice) onNotice(text);
    refused_ = 0;
    // A new summary period starts now.
    refusedSince_ = now;
    refusedTimer_.start();
}

void WebRemoteServer::NewConnection() {
    // Drains every pending connection in one call.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        const QString address = AddressOf(socket);
        QString why;
        // At maxConnections a newcomer gets in only if MakeRoom frees a place; the per-address
        // test uses operator[], which creates a zero entry for a new address.
        if (static_cast<int>(clients_.size()) >= limits_.maxConnections && !MakeRoom(address))
            why = Peer(socket) + QStringLiteral(": %1 connections already").arg(clients_.size());
        else if (perAddress_[address] >= limits_.maxPerAddress)
            why = Peer(socket) + QStringLiteral(": %1 connections from that address already").arg(perAddress_[address]);
        if (!why.isEmpty()) {
            // The zero entry operator[] made for a refused new address is removed again.
            if (perAddress_[address] == 0) perAddress_.erase(address);
            Refused(why);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++perAddress_[address];
        auto c = std::make_unique<Client>();
        c->socket = socket;
        c->address = address;
        // acceptedMs starts the handshake timeout and windowStartMs the message-rate window.
        c->acceptedMs = NowMs();
        c->windowStartMs = c->acceptedMs;
        c->reader = std::make_unique<WsFrameReader>(limits_.maxMessageBytes);
        // The server owns the socket from here on.
        socket->setParent(this);
        // Qt stops reading from the network once kReadChunk bytes wait unread, which bounds the
        // memory held per connection.
        socket->setReadBufferSize(kReadChunk);
        clients_.push_back(std::move(c));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Disconnected(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError e) {
            // A page that goes away is not an error of ours.
            if (e != QAbstractSocket::RemoteHostClosedError)
                LogIfEnabled(QStringLiteral("WSError: ") + Peer(socket) + QStringLiteral(": ") +
                             socket->errorString());
        });
        // Bytes that arrived before readyRead was connected would otherwise wait for the next
        // signal.
        if (socket->bytesAvailable() > 0) Read(socket);
    }
}

bool WebRemoteServer::MakeRoom(const QString& address) {
    // A new address gets in by taking the place of the oldest unfinished handshake of the address
    // that holds most; open pages are never pushed out.
    const auto mine = perAddress_.find(address);
    // An address that already holds two or more connections cannot push anyone out.
    if (mine != perAddress_.end() && mine->second >= 2) return false;
    QString crowded;
    int most = 0;
    for (const auto& [a, n] : perAddress_)
        if (n > most && a != address) {
            most = n;
            crowded = a;
        }
    // The most crowded other address must hold at least two: with A at 3 and B at 1, a newcomer C
    // replaces A's first client in clients_ whose handshake is unfinished, and if all of A's
    // connections are open pages nobody is replaced.
    if (most < 2) return false;
    for (const auto& c : clients_)
        if (c->address == crowded && !c->open) {
            QTcpSocket* s = c->socket;
            Refused(Peer(s) + QStringLiteral(": its place went to a new address"));
            s->abort();
            // Called directly so clients_ and perAddress_ lose the old connection at once, before
            // the newcomer is counted.
            Disconnected(s);
            return true;
        }
    return false;
}

WebRemoteServer::Client* WebRemoteServer::Find(QTcpSocket* socket) {
    for (auto& c : clients_)
        if (c->socket == socket) return c.get();
    return nullptr;
}

const WebRemoteServer::Client* WebRemoteServer::Find(QTcpSocket* socket) const {
    for (const auto& c : clients_)
        if (c->socket == socket) return c.get();
    return nullptr;
}

void WebRemoteServer::Read(QTcpSocket* socket) {
    Client* c = Find(socket);
    if (!c) {
        // Bytes from a socket no longer listed are read and thrown away.
        socket->readAll();
        return;
    }
    // One chunk per turn: a client that sends without end does not keep the others waiting.
    const QByteArray bytes = socket->read(kReadChunk);
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this, s = QPointer<QTcpSocket>(socket)] {
            if (s) Read(s);
        });
    // Bytes from a closing client are discarded.
    if (c->closing) return;
    if (!c->open) {
        c->head += bytes;
        ReadHandshake(*c);
        return;
    }
    // Handle can run onMessage, which may destroy the server or remove this client, so both are
    // checked after each event.
    const std::shared_ptr<bool> alive = alive_;
    for (const WsEvent& e : c->reader->Feed(bytes)) {
        Handle(socket, e);
        if (!*alive || !Find(socket)) return;
    }
}

void WebRemoteServer::ReadHandshake(Client& c) {
    const Handshake h = ParseHandshake(c.head);
    // An incomplete request waits for more bytes in c.head.
    if (h.state == Handshake::State::Incomplete) return;
    QTcpSocket* socket = c.socket;
    // A malformed request gets an HTTP refusal rather than a close frame; marked closing, the
    // client ignores further bytes until its socket disconnects.
    if (h.state == Handshake::State::Refused) {
        Log(QStringLiteral("WSRefused: ") + Peer(socket) + QStringLiteral(", ") + h.reason);
        c.closing = true;
        socket->write(RefusalResponse(h.status, h.reason));
        socket->disconnectFromHost();
        return;
    }
    // Bytes after the request are already frames from the page; they are fed in once it is open.
    const QByteArray rest = c.head.mid(h.consumed);
    c.head.clear();
    // The switching response goes out before the access check, so every refusal below is a
    // WebSocket close.
    socket->write(SwitchingResponse(h.key));
    const AccessVerdict verdict = CheckAccess(rules_, QUrl(QString::fromLatin1(h.target)), h.origin);
    if (verdict != AccessVerdict::Allowed) {
        // The page learns why from the close frame; a browser does not show it a refused request.
        Log(QStringLiteral("WSRefused: ") + Peer(socket) + QStringLiteral(", ") + VerdictText(verdict));
        CloseWith(c, 1008, RefusalReason(verdict));
        return;
    }
    // maxClients limits open pages, while maxConnections counts every accepted socket.
    if (ClientCount() >= limits_.maxClients) {
        Log(QStringLiteral("WSRefused: ") + Peer(socket) + QStringLiteral(", %1 pages already").arg(ClientCount()));
        CloseWith(c, 1008, QStringLiteral("too many pages are open"));
        return;
    }
    c.open = true;
    Log(QStringLiteral("WSConnected: ") + Peer(socket));
    // Fires for every page that opens, not only the first.
    if (onConnectedChanged) onConnectedChanged(true);
    // The callback may have closed or removed this client, hence Find before the leftover bytes
    // are fed.
    if (!rest.isEmpty() && Find(socket)) {
        const std::shared_ptr<bool> alive = alive_;
        for (const WsEvent& e : c.reader->Feed(rest)) {
            Handle(socket, e);
            if (!*alive || !Find(socket)) return;
        }
    }
}

void WebRemoteServer::Handle(QTcpSocket* socket, const WsEvent& e) {
    Client* c = Find(socket);
    if (!c) return;
    switch (e.kind) {
        case WsEvent::Kind::Text:
            TextReceived(socket, e.text);
            return;
        case WsEvent::Kind::Ping:
            // A ping is answered with a pong carrying the same payload.
            Send(socket, EncodeFrame(WsOpcode::Pong, e.payload));
            return;
        case WsEvent::Kind::Pong:
            // Clears the mark PingAll set, so the next round keeps this page.
            c->awaitingPong = false;
            return;
        case WsEvent::Kind::Close:
            // Answered with the page's own code; a close without one is answered as normal.
            LogIfEnabled(QStringLiteral("WSDisconnected: ") + Peer(socket) + QStringLiteral(" closed (%1)").arg(e.code));
            CloseWith(*c, e.code == 1005 ? 1000 : e.code, QString());
            return;
        case WsEvent::Kind::Error:
            Log(QStringLiteral("WSRefused: ") + Peer(socket) + QStringLiteral(", ") + e.text +
                QStringLiteral(" (closed with %1)").arg(e.code));
            // The reader's own error code and text go into the close frame sent back.
            CloseWith(*c, e.code, e.text);
            return;
    }
}

void WebRemoteServer::CloseWith(Client& c, int code, const QString& reason) {
    // A second close sends nothing more.
    if (c.closing) return;
    const bool wasPage = c.open;
    c.closing = true;
    c.socket->write(EncodeClose(code, reason));
    c.socket->disconnectFromHost();
    // A client that neither reads nor closes is cut off a moment later.
    QTimer::singleShot(1000, c.socket, [s = c.socket] { s->abort(); });
    // closing is already set, so ClientCount excludes this page; false goes out when the last page
    // closes.
    if (wasPage && ClientCount() == 0 && onConnectedChanged) onConnectedChanged(false);
}

bool WebRemoteServer::WithinRate(Client& client) {
    const qint64 now = NowMs();
    // Fixed one-second windows starting at the first message after the previous window: with a
    // limit of 20, the 21st message of a window and every one after it return false until the
    // window ends.
    if (now - client.windowStartMs >= 1000) {
        client.windowStartMs = now;
        client.messagesInWindow = 0;
        client.floodLogged = false;
    }
    if (++client.messagesInWindow <= limits_.maxMessagesPerSecond) return true;
    if (!client.floodLogged) {
        // The flood is logged once per window.
        client.floodLogged = true;
        Log(QStringLiteral("WSRefused: more than %1 messages a second from ").arg(limits_.maxMessagesPerSecond) +
            Peer(client.socket) + QStringLiteral("; the rest of this second is dropped"));
    }
    return false;
}

void WebRemoteServer::TextReceived(QTcpSocket* socket, const QString& text) {
    Client* c = Find(socket);
    // Messages from pages not open, closing or over their rate are dropped here.
    if (!c || !c->open || c->closing || !WithinRate(*c)) return;
    Log(QStringLiteral("WSRcvd: ") + text);
    if (CommandProcessor::IsUrgent(text)) {
        // Stop All and the keep-alive never wait behind the others.
        if (CommandProcessor::Normalise(text).startsWith(QLatin1String("stopall"))) {
            const auto dropped = queue_.size();
            queue_.clear();
            if (dropped > 0)
                LogIfEnabled(QStringLiteral("Web remote: %1 waiting commands dropped for Stop All").arg(dropped));
        }
        // Urgent messages skip queue_ and are delivered now.
        Deliver(socket, text);
        return;
    }
    Enqueue(socket, text);
}

void WebRemoteServer::Enqueue(QTcpSocket* socket, const QString& text) {
    // goto is recognised at the start of the text, in any letter case.
    const bool isGoto = text.startsWith(QLatin1String("goto"), Qt::CaseInsensitive);
    int mine = 0;
    for (Queued& q : queue_) {
        if (q.socket != socket) continue;
        // Only the last tap on the list matters: it replaces a selection still waiting.
        if (isGoto && q.text.startsWith(QLatin1String("goto"), Qt::CaseInsensitive)) {
            // Replaced in place, so the new selection keeps the old one's turn.
            q.text = text;
            return;
        }
        ++mine;
    }
    // At the per-page limit this page's oldest waiting command is dropped: with a limit of 8, the
    // ninth pushes out the first.
    if (mine >= limits_.maxQueuedPerPage) {
        const auto oldest = std::find_if(queue_.begin(), queue_.end(), [socket](const Queued& q) { return q.socket == socket; });
        LogIfEnabled(QStringLiteral("Web remote: \"") + oldest->text + QStringLiteral("\" from ") + Peer(socket) +
                     QStringLiteral(" dropped: %1 of its commands wait already").arg(mine));
        queue_.erase(oldest);
    }
    queue_.push_back({socket, text});
    // Only one run is scheduled at a time; a running queue picks the new entry up itself.
    if (!running_ && !runScheduled_) {
        runScheduled_ = true;
        QTimer::singleShot(0, this, [this] { RunQueue(); });
    }
}

void WebRemoteServer::RunQueue() {
    runScheduled_ = false;
    // running_ stops a nested event loop inside Deliver from starting a second pass over the same
    // queue.
    if (running_) return;
    running_ = true;
    const std::shared_ptr<bool> alive = alive_;
    while (!queue_.empty()) {
        Queued q = std::move(queue_.front());
        queue_.pop_front();
        // Commands from pages that have gone are skipped.
        if (!q.socket || !Find(q.socket)) continue;
        Deliver(q.socket, q.text);
        // Once the server is destroyed nothing may be touched, running_ included.
        if (!*alive) return;
    }
    running_ = false;
}

void WebRemoteServer::Deliver(QTcpSocket* socket, const QString& text) {
    // Without a handler messages are dropped.
    if (!onMessage) return;
    // Replies made while this message is handled go back to its page. A nested message from
    // another page takes over and hands back afterwards.
    QPointer<QTcpSocket> before = asking_;
    asking_ = socket;
    ++handling_;
    const std::shared_ptr<bool> alive = alive_;
    QPointer<QTcpSocket> page(socket);
    // A copy, so the running handler survives if onMessage is replaced meanwhile.
    const auto handler = onMessage;
    // The failure callback may run later; it sends only while the server exists and the page is
    // still listed.
    handler(text, [this, alive, page](const QString& failure) {
        if (*alive && page && Find(page)) Send(page, EncodeFrame(WsOpcode::Text, (QStringLiteral("error ") + failure).toUtf8()));
    });
    if (!*alive) return;
    --handling_;
    asking_ = before;
    // Only the outermost delivery deletes sockets that left during handling.
    if (handling_ == 0) ReleaseLeft();
}

bool WebRemoteServer::Send(QTcpSocket* socket, const QByteArray& frame) {
    Client* c = Find(socket);
    if (!c || c->closing) return false;
    // A page that lets more than maxUnsentBytes pile up is cut off instead of being buffered
    // without limit.
    if (socket->bytesToWrite() > limits_.maxUnsentBytes) {
        Log(QStringLiteral("WSRefused: ") + Peer(socket) + QStringLiteral(" reads nothing it is sent; dropped"));
        socket->abort();
        return false;
    }
    socket->write(frame);
    return true;
}

void WebRemoteServer::Release(QTcpSocket* socket) {
    // Signals to this server are cut first so a socket awaiting deletion reaches none of its
    // slots.
    socket->disconnect(this);
    // A page that left while messages were handled may have its own signal still on the stack
    // below the nested event loop: it is deleted once the outermost handler has returned.
    if (handling_ > 0)
        left_.push_back(socket);
    else
        socket->deleteLater();
}

void WebRemoteServer::ReleaseLeft() {
    for (QTcpSocket* s : left_)
        s->deleteLater();
    left_.clear();
}

void WebRemoteServer::Disconnected(QTcpSocket* socket) {
    auto it = std::find_if(clients_.begin(), clients_.end(), [socket](const auto& c) { return c->socket == socket; });
    if (it == clients_.end()) return;
    // Only a page that was open and not closing counts as leaving without closing.
    const bool wasPage = (*it)->open && !(*it)->closing;
    const QString address = (*it)->address;
    clients_.erase(it);
    // The address's count drops, and an address with no connections left is removed.
    if (--perAddress_[address] <= 0) perAddress_.erase(address);
    // Peer below still reads the socket, which Release only deletes later.
    Release(socket);
    if (!wasPage) return;
    Log(QStringLiteral("WSDisconnected: ") + Peer(socket) + QStringLiteral(" left without closing"));
    if (ClientCount() == 0 && onConnectedChanged) onConnectedChanged(false);
}

void WebRemoteServer::Drop(QTcpSocket* socket, const QString& why) {
    Log(QStringLiteral("WSRefused: ") + Peer(socket) + QStringLiteral(", ") + why);
    // Aborted and removed at once, without waiting for the disconnected signal.
    socket->abort();
    Disconnected(socket);
}

void WebRemoteServer::HandshakeTimeouts() {
    const qint64 now = NowMs();
    // Collected first because Disconnected changes clients_.
    std::vector<QTcpSocket*> late;
    for (const auto& c : clients_)
        if (!c->open && !c->closing && now - c->acceptedMs > limits_.handshakeMs) late.push_back(c->socket);
    for (QTcpSocket* s : late)
        if (Find(s)) {
            Refused(Peer(s) + QStringLiteral(": no handshake within %1 ms").arg(limits_.handshakeMs));
            s->abort();
            Disconnected(s);
        }
}

void WebRemoteServer::PingAll() {
    std::vector<QTcpSocket*> silent;
    for (auto& c : clients_) {
        if (!c->open || c->closing) continue;
        // A page still owing the previous ping's pong is dropped, so a silent page lasts between
        // one and two intervals.
        if (c->awaitingPong) {
            silent.push_back(c->socket);
        } else {
            c->awaitingPong = true;
            Send(c->socket, EncodeFrame(WsOpcode::Ping, QByteArray()));
        }
    }
    // Dropped after the loop, because Drop removes entries from clients_.
    for (QTcpSocket* s : silent)
        if (Find(s)) Drop(s, QStringLiteral("no answer to the ping; dropped"));
}

QTcpSocket* WebRemoteServer::ReplyTarget() const {
    // Replies go to the page whose message is being handled, or else to the first open page in
    // acceptance order.
    if (asking_) {
        const Client* c = Find(asking_.data());
        if (c && c->open && !c->closing) return asking_.data();
    }
    for (const auto& c : clients_)
        if (c->open && !c->closing) return c->socket;
    return nullptr;
}

bool WebRemoteServer::SendCueList() {
    QTcpSocket* target = ReplyTarget();
    if (!target) return false;
    Send(target, EncodeFrame(WsOpcode::Text, CueListMessage(cueNames ? cueNames() : QStringList()).toUtf8()));
    // The selected row is sent only when selectedRow is set and gives 0 or more.
    const int row = selectedRow ? selectedRow() : -1;
    if (row >= 0) Send(target, EncodeFrame(WsOpcode::Text, NextMessage(row).toUtf8()));
    return true;
}

void WebRemoteServer::SendCueListToAll() {
    // Frames are built once and shared by all pages.
    const QByteArray list = EncodeFrame(WsOpcode::Text, CueListMessage(cueNames ? cueNames() : QStringList()).toUtf8());
    const int row = selectedRow ? selectedRow() : -1;
    const QByteArray next = row >= 0 ? EncodeFrame(WsOpcode::Text, NextMessage(row).toUtf8()) : QByteArray();
    // Sockets are listed first because Send may abort one.
    std::vector<QTcpSocket*> pages;
    for (const auto& c : clients_)
        if (c->open && !c->closing) pages.push_back(c->socket);
    for (QTcpSocket* s : pages) {
        // A page that could not take the list is not sent the row either.
        if (!Send(s, list)) continue;
        if (!next.isEmpty()) Send(s, next);
    }
}

bool WebRemoteServer::SendText(const QString& text) {
    QTcpSocket* target = ReplyTarget();
    if (!target) return false;
    // False without an open page or when Send refuses.
    return Send(target, EncodeFrame(WsOpcode::Text, text.toUtf8()));
}

void WebRemoteServer::SendNext(int row) {
    // Goes to every open page, unlike SendText.
    SendToAll(NextMessage(row));
}

void WebRemoteServer::SendToAll(const QString& text) {
    const QByteArray frame = EncodeFrame(WsOpcode::Text, text.toUtf8());
    std::vector<QTcpSocket*> pages;
    for (const auto& c : clients_)
        if (c->open && !c->closing) pages.push_back(c->socket);
    for (QTcpSocket* s : pages)
        Send(s, frame);
}

}  // namespace nv::web
