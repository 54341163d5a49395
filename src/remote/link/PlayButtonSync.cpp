/*
 * Keeps the play-button sync link with another machine. The sending side either sends texts over
 * UDP through OscLink, or listens on the sync port and writes CRLF-terminated lines to one
 * accepted TCP peer. The receiving side connects to the main machine by TCP, retries on a timer
 * when the link fails, and feeds each received line to the command callback. The choice is kept in
 * the settings as three flags (send, receive, UDP), and a status panel shows whether a link is up.
 * Socket signals that can lead to message boxes or commands are deferred with zero-delay timers,
 * and the handlers check that their socket is still connection_, so a closed or replaced socket is
 * ignored.
 */
#include "remote/link/PlayButtonSync.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QTcpSocket>
#include <optional>

#include "cuelist/Settings.h"
#include "remote/link/OscLink.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

// The order here is the order SyncMenuEntries hands out; each entry ties a SyncChoice to its
// label.
constexpr SyncMenuEntry kMenu[] = {
    {SyncChoice::DontSend, "Don't Send", ""},
    {SyncChoice::SendUdp, "Send by UDP", "Uses OSC settings"},
    {SyncChoice::SendTcp, "Send by TCP", ""},
    {SyncChoice::ReceiveUdp, "Receive by UDP", "Uses OSC settings"},
    {SyncChoice::ReceiveTcp, "Receive by TCP", ""},
};

const QString kConnectionTitle = QStringLiteral("Remote Sync Connection");

// The SyncPort text as a port number, 0 when it is none.
quint16 PortOf(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // " 50600 " gives 50600, while "0", "70000" or "abc" give 0, which Listen, WantsMain and
    // ConnectToMain treat as no port.
    return ok && port >= 1 && port <= 65535 ? static_cast<quint16>(port) : 0;
}

// Probes an idle link, so that a peer gone without closing it (power, cable) is noticed.
void EnableKeepAlive(QTcpSocket* socket) {
    // Qt's keep-alive switch is always set; the timing options below need the native descriptor,
    // are set only where the platform defines them, and their results are ignored.
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0) return;
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    const int idle = PlayButtonSync::kKeepAliveIdleS;
    const int interval = PlayButtonSync::kKeepAliveIntervalS;
    const int probes = PlayButtonSync::kKeepAliveProbes;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
}

}  // namespace

std::span<const SyncMenuEntry> SyncMenuEntries() {
    return kMenu;
}

// Each listed Qt socket error maps to a fixed number shown after the failure text in
// ConnectFailed; any other error shows its own enum value.
int SyncConnectErrorNumber(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return 10061;
        case QAbstractSocket::HostNotFoundError:
            return 11001;
        case QAbstractSocket::SocketTimeoutError:
            return 10060;
        case QAbstractSocket::NetworkError:
            return 10065;
        case QAbstractSocket::RemoteHostClosedError:
            return 10054;
        case QAbstractSocket::SocketAccessError:
            return 10013;
        case QAbstractSocket::SocketResourceError:
            return 10055;
        case QAbstractSocket::UnsupportedSocketOperationError:
            return 10047;
        case QAbstractSocket::AddressInUseError:
            return 10048;
        case QAbstractSocket::SocketAddressNotAvailableError:
            return 10049;
        default:
            return static_cast<int>(error);
    }
}

PlayButtonSync::PlayButtonSync(OscLink& osc, Settings& settings, OperatorPort& op,
                               std::function<void(const QString&)> processMsg)
    : osc_(osc), settings_(settings), op_(op), processMsg_(std::move(processMsg)) {
    // Both timers are single-shot: an attempt gets one timeout, and each retry is armed anew by
    // ScheduleReconnect.
    connectTimer_.setSingleShot(true);
    reconnectTimer_.setSingleShot(true);
    QObject::connect(&reconnectTimer_, &QTimer::timeout, &owner_, [this] {
        // Checked again when the timer fires, since the choice may have changed, a link may exist,
        // or shutdown may have begun since it was armed.
        if (WantsMain() && !connection_ && !shuttingDown_) ConnectToMain(false);
    });
    QObject::connect(&server_, &QTcpServer::newConnection, &owner_, [this] { AcceptPending(); });
    QObject::connect(&connectTimer_, &QTimer::timeout, &owner_, [this] {
        // Only an attempt still connecting is failed; the timeout counts as SocketTimeoutError and
        // so gets the numbered failure text when reported.
        if (connecting_ && connection_) ConnectFailed(connection_, QAbstractSocket::SocketTimeoutError);
    });
}

PlayButtonSync::~PlayButtonSync() {
    *alive_ = false;
    shuttingDown_ = true;
    connectTimer_.stop();
    reconnectTimer_.stop();
    // The server's signals are cut before closing, so no accept handler runs during teardown.
    QObject::disconnect(&server_, nullptr, &owner_, nullptr);
    server_.close();
    CloseConnection();
}

SyncChoice PlayButtonSync::Choice() const {
    // Send wins when both flags are set; Start clears sendPlay_ in that case, so the two agree.
    if (sendPlay_) return syncUdp_ ? SyncChoice::SendUdp : SyncChoice::SendTcp;
    if (getPlay_) return syncUdp_ ? SyncChoice::ReceiveUdp : SyncChoice::ReceiveTcp;
    return SyncChoice::DontSend;
}

bool PlayButtonSync::Connected() const {
    // A socket in its connect attempt does not count, even if Qt already reports it connected,
    // until ClientConnected has cleared connecting_.
    return connection_ && !connecting_ && connection_->state() == QAbstractSocket::ConnectedState;
}

void PlayButtonSync::Start() {
    settings_.Read([this](const SettingsAccess& s) {
        sendPlay_ = s.ReadBool(SettingKey::SendPlay);
        getPlay_ = s.ReadBool(SettingKey::GetPlay);
        syncUdp_ = s.ReadBool(SettingKey::SyncUDP);
        syncIP_ = s.ReadString(SettingKey::SyncIP);
        syncPort_ = s.ReadString(SettingKey::SyncPort);
        syncPeer_ = s.ReadString(SettingKey::SyncPeer).trimmed();
    });
    if (getPlay_) sendPlay_ = false;
    // The panel starts unsynced and is shown only when either side of sync is chosen.
    status_.SetSynced(false);
    status_.SetVisible(sendPlay_ || getPlay_);
    if (sendPlay_ && !syncUdp_) Listen();
    if (WantsMain()) ConnectToMain(true);
}

void PlayButtonSync::Choose(SyncChoice choice) {
    switch (choice) {
        case SyncChoice::DontSend:
            sendPlay_ = false;
            getPlay_ = false;
            CloseServer();
            CloseConnection();
            SaveChoice();
            status_.SetSynced(false);
            status_.SetVisible(false);
            return;
        case SyncChoice::SendUdp:
            // A TCP link left over from before would show "Sync OK" for a link no text travels on.
            sendPlay_ = true;
            syncUdp_ = true;
            getPlay_ = false;
            CloseServer();
            CloseConnection();
            SaveChoice();
            ShowPanel();
            return;
        case SyncChoice::SendTcp: {
            // Choosing Send by TCP again keeps the accepted receiver's link and the running
            // server.
            const bool wasSendingTcp = Choice() == SyncChoice::SendTcp;
            sendPlay_ = true;
            syncUdp_ = false;
            getPlay_ = false;
            if (!wasSendingTcp) CloseConnection();  // a receiver's link to another main machine
            if (!server_.isListening()) Listen();
            SaveChoice();
            ShowPanel();
            return;
        }
        case SyncChoice::ReceiveUdp:
            getPlay_ = true;
            syncUdp_ = true;
            sendPlay_ = false;
            CloseServer();
            CloseConnection();
            SaveChoice();
            ShowPanel();
            // The UDP check only tries to connect a sender to the OSC destination; the choice is
            // already saved when it fails.
            if (!osc_.ConnectSender())
                op_.MessageDlg({QStringLiteral("Network Connection problem"),
                                QStringLiteral("Connection to the Master Norvane could not be made."),
                                MsgKind::Warning, mbOK, mbOK});
            return;
        case SyncChoice::ReceiveTcp: {
            const std::optional<QString> answer =
                op_.InputQuery(QStringLiteral("Synced Norvane"),
                               QStringLiteral("Please enter the IP address of the Main computer:"), syncIP_);
            // Cancel changes nothing; an answer of seven characters or fewer is taken as no
            // address and also changes nothing.
            if (!answer) return;
            const QString address = answer->trimmed();
            if (address.size() <= 7) return;
            syncIP_ = address;
            // The address is saved at once; SaveChoice writes only the three flags.
            settings_.WriteString(SettingKey::SyncIP, syncIP_);
            getPlay_ = true;
            syncUdp_ = false;
            sendPlay_ = false;
            CloseServer();
            CloseConnection();
            SaveChoice();
            ShowPanel();
            // report is true, so the operator learns whether this first attempt succeeded.
            ConnectToMain(true);
            return;
        }
    }
}

void PlayButtonSync::SaveChoice() {
    settings_.Write([this](SettingsAccess& s) {
        s.WriteBool(SettingKey::SendPlay, sendPlay_);
        s.WriteBool(SettingKey::SyncUDP, syncUdp_);
        s.WriteBool(SettingKey::GetPlay, getPlay_);
    });
}

void PlayButtonSync::ShowPanel() {
    status_.SetSynced(Connected());
    status_.SetVisible(true);
}

void PlayButtonSync::Listen() {
    const quint16 port = PortOf(syncPort_);
    // A port text that is no port skips listen and goes straight to the log line and warning;
    // listening is on every interface.
    if (port != 0 && server_.listen(QHostAddress::Any, port)) return;
    Log(QStringLiteral("Sync port %1 not opened: %2").arg(syncPort_, server_.errorString()));
    op_.MessageDlg({kConnectionTitle,
                    QStringLiteral("The sync port ") + syncPort_ + QStringLiteral(" could not be opened."),
                    MsgKind::Warning, mbOK, mbOK});
}

void PlayButtonSync::CloseServer() {
    server_.close();
}

void PlayButtonSync::CloseConnection() {
    // Timers are stopped and connecting_ cleared even with no socket, so no stale timeout or retry
    // acts on a later attempt; the reader's partial line is dropped so it cannot prefix the next
    // link's data.
    connectTimer_.stop();
    reconnectTimer_.stop();
    connecting_ = false;
    reader_.Clear();
    if (!connection_) return;
    QTcpSocket* socket = connection_;
    connection_ = nullptr;
    // Disconnected before abort, so abort's own signals cannot reach ConnectionLost or
    // ConnectFailed for this socket.
    QObject::disconnect(socket, nullptr, &owner_, nullptr);
    socket->abort();
    // Later: this may run inside one of the socket's own signals.
    socket->deleteLater();
}

void PlayButtonSync::AdoptConnection(QTcpSocket* socket) {
    // There is only one link: any previous one is closed first.
    CloseConnection();
    connection_ = socket;
    socket->setParent(&owner_);
    // Bounds what Qt buffers from a peer that sends without pause; ReadLines reads in chunks of
    // the same size.
    socket->setReadBufferSize(kReadBufferBytes);
    QObject::connect(socket, &QTcpSocket::readyRead, &owner_, [this, socket] { ReadLines(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, &owner_, [this, socket] { ConnectionLost(socket); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, &owner_, [socket](qint64) {
        // Logged only once every queued byte has gone out.
        if (socket->bytesToWrite() == 0) LogIfEnabled(QStringLiteral("Sync msg sent"));
    });
}

void PlayButtonSync::AcceptPending() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Arrivals while this side is not sending by TCP are refused at once.
        if (!sendPlay_ || syncUdp_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The dual-stack listener reports IPv4 peers as ::ffff:a.b.c.d.
        QHostAddress peerAddress = socket->peerAddress();
        bool v4mapped = false;
        const quint32 v4 = peerAddress.toIPv4Address(&v4mapped);
        if (v4mapped) peerAddress = QHostAddress(v4);
        const QString address = peerAddress.toString();
        // With no SyncPeer set every peer is preferred; otherwise only one whose address equals
        // it.
        const bool preferred = syncPeer_.isEmpty() || QHostAddress(syncPeer_) == peerAddress;
        // A stranger is refused only while the configured receiver holds an established link; if
        // anyone else holds it, or nobody does, the newcomer takes over.
        if (!preferred && Connected() && linkedAddress_ != address && QHostAddress(syncPeer_) == QHostAddress(linkedAddress_)) {
            // The configured receiver holds the link: a stranger does not take it.
            op_.Notice(QStringLiteral("sync"), QStringLiteral("Sync: a connection from %1 was turned away; %2 holds the link")
                                                   .arg(address, linkedAddress_));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (!linkedAddress_.isEmpty() && Connected() && linkedAddress_ != address)
            op_.Notice(QStringLiteral("sync"), QStringLiteral("Sync: %1 took the link from %2").arg(address, linkedAddress_));
        else if (!preferred)
            op_.Notice(QStringLiteral("sync"), QStringLiteral("Sync: %1 took the link (the configured receiver is %2)")
                                                   .arg(address, syncPeer_));
        linkedAddress_ = address;
        // AdoptConnection closes the old link, so an accepted peer replaces whoever held it.
        AdoptConnection(socket);
        // A failure on an established link shows up as its close; handled once the socket's
        // signal has returned.
        QObject::connect(socket, &QTcpSocket::errorOccurred, &owner_,
                         [this, socket](QAbstractSocket::SocketError) {
                             QTimer::singleShot(0, &owner_, [this, s = QPointer<QTcpSocket>(socket)] {
                                 // The QPointer covers a socket deleted before the zero timer
                                 // fires; only the current socket, once fully closed, counts as
                                 // lost.
                                 if (s && s == connection_ && s->state() == QAbstractSocket::UnconnectedState)
                                     ConnectionLost(s);
                             });
                         });
        // An accepted link is synced at once: there is no connect step on this side.
        status_.SetSynced(true);
        EnableKeepAlive(socket);
        LogIfEnabled(QStringLiteral("Connect ") + address);
        // Lines may have come with the connection itself.
        if (socket->bytesAvailable() > 0) ReadLines(socket);
    }
}

bool PlayButtonSync::WantsMain() const {
    // Receiving by TCP needs an address longer than seven characters and a valid port; otherwise
    // neither Start nor a retry tries to connect.
    return getPlay_ && !syncUdp_ && syncIP_.size() > 7 && PortOf(syncPort_) != 0;
}

void PlayButtonSync::ScheduleReconnect() {
    if (shuttingDown_ || !WantsMain()) return;
    // The retry notice is logged once per run of failures; a success or a reported attempt clears
    // retrying_.
    if (!retrying_) {
        retrying_ = true;
        Log(QStringLiteral("Sync: trying %1:%2 again every %3 s")
                .arg(syncIP_, syncPort_)
                .arg(kReconnectMs / 1000));
    }
    // Each failure or loss rearms the single-shot timer, so attempts come kReconnectMs apart; the
    // log shows that in whole seconds.
    reconnectTimer_.start(kReconnectMs);
}

void PlayButtonSync::ConnectToMain(bool report) {
    // Each attempt gets a new socket; AdoptConnection drops the previous one.
    auto* socket = new QTcpSocket(&owner_);
    AdoptConnection(socket);
    connecting_ = true;
    reportAttempt_ = report;
    // A reported attempt begins a new run, so a later failure logs again and the retry notice
    // reappears.
    if (report) retrying_ = false;
    // Both handled after the socket's signal has returned: the message boxes run an event loop.
    QObject::connect(socket, &QTcpSocket::connected, &owner_, [this, socket] {
        QTimer::singleShot(0, &owner_, [this, s = QPointer<QTcpSocket>(socket)] {
            if (s) ClientConnected(s);
        });
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, &owner_,
                     [this, socket](QAbstractSocket::SocketError error) {
                         QTimer::singleShot(0, &owner_, [this, s = QPointer<QTcpSocket>(socket), error] {
                             // A socket replaced or closed before the deferred call runs is
                             // ignored.
                             if (!s || s != connection_) return;
                             // While connecting, an error is a failed attempt; afterwards only a
                             // fully closed socket counts as a lost link.
                             if (connecting_)
                                 ConnectFailed(s, error);
                             else if (s->state() == QAbstractSocket::UnconnectedState)
                                 ConnectionLost(s);
                         });
                     });
    const quint16 port = PortOf(syncPort_);
    // Fails at once; no retry follows, because WantsMain needs a valid port.
    if (port == 0) {
        ConnectFailed(socket, QAbstractSocket::SocketAddressNotAvailableError);
        return;
    }
    // Armed before connecting, so an attempt hanging in lookup or handshake is failed by the
    // timeout.
    connectTimer_.start(kConnectTimeoutMs);
    socket->connectToHost(syncIP_, port);
}

void PlayButtonSync::ClientConnected(QTcpSocket* socket) {
    // A late connected signal for a socket already failed or replaced is ignored.
    if (!connecting_ || socket != connection_) return;
    connecting_ = false;
    connectTimer_.stop();
    // The socket may have closed between its signal and this deferred call.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        ConnectionLost(socket);
        return;
    }
    // With no main machine listening on this machine's own port, a connection may meet itself
    // (TCP's simultaneous open); repeated attempts would sooner or later hit that.
    if (socket->localPort() == socket->peerPort() && socket->localAddress() == socket->peerAddress()) {
        // Treated as a refusal: the "no remote available" text when reported, and a retry.
        ConnectFailed(socket, QAbstractSocket::ConnectionRefusedError);
        return;
    }
    EnableKeepAlive(socket);
    status_.SetSynced(true);
    LogIfEnabled(QStringLiteral("Sync Connect"));
    retrying_ = false;
    // Only a success after a reported attempt shows the box; automatic reconnects stay silent.
    const bool report = reportAttempt_;
    reportAttempt_ = false;
    if (report)
        op_.ShowInformation(kConnectionTitle, QStringLiteral("Connection to a remote Norvane is active."));
}

void PlayButtonSync::ConnectFailed(QTcpSocket* socket, QAbstractSocket::SocketError error) {
    if (socket != connection_) return;
    const bool report = reportAttempt_;
    // Cleared before anything else, so a retry that fires while the message box below runs its
    // event loop stays silent.
    reportAttempt_ = false;
    // An automatic attempt that fails like the ones before it is not worth a line every 2 s.
    if (report || !retrying_)
        Log(QStringLiteral("Sync connection to %1:%2 failed: %3")
                .arg(syncIP_, syncPort_, socket->errorString()));
    // The link is closed and the retry armed before the message box, so the state is settled while
    // the box's event loop runs.
    CloseConnection();
    status_.SetSynced(false);
    ScheduleReconnect();
    if (!report) return;
    // Refusal gets its own text; any other error is shown as the number SyncConnectErrorNumber
    // gives it.
    const QString text = error == QAbstractSocket::ConnectionRefusedError
                             ? QStringLiteral("No remote Norvane is available.")
                             : QStringLiteral("Connection to a remote Norvane failed. ") +
                                   QString::number(SyncConnectErrorNumber(error));
    op_.MessageDlg({kConnectionTitle, text, MsgKind::Warning, mbOK, mbOK});
}

void PlayButtonSync::ConnectionLost(QTcpSocket* socket) {
    // Ignored while connecting: that socket's errors go to ConnectFailed instead.
    if (socket != connection_ || connecting_) return;
    LogIfEnabled(QStringLiteral("Sync connection closed"));
    CloseConnection();
    // While videoReset_ is set, the panel's synced state is left as it was.
    if (!shuttingDown_ && !videoReset_) status_.SetSynced(false);
    ScheduleReconnect();
}

void PlayButtonSync::ReadLines(QTcpSocket* socket) {
    // Lines arriving while the command processor waits are read by the loop below afterwards, so
    // commands run in the order they came.
    if (reading_) return;
    // Set for the whole loop; a readyRead during a command only returns above, and this loop picks
    // the new lines up afterwards.
    reading_ = true;
    // These copies outlive this object and the socket, so after each command the loop can tell
    // whether either is gone.
    const std::shared_ptr<bool> alive = alive_;
    QPointer<QTcpSocket> guard(socket);
    int lines = 0;
    // Runs while the reader holds parsed lines or the socket has bytes, and only for the current
    // socket.
    while (guard && guard == connection_ && (reader_.Ready() > 0 || guard->bytesAvailable() > 0)) {
        if (lines >= kLinesPerTurn) {
            // The rest waits for the next turn: other events (and a close) come first.
            if (!readScheduled_) {
                readScheduled_ = true;
                QTimer::singleShot(0, &owner_, [this, guard] {
                    readScheduled_ = false;
                    if (guard) ReadLines(guard);
                });
            }
            break;
        }
        // New bytes are read only when no parsed line is left, at most kReadBufferBytes at a time.
        if (reader_.Ready() == 0) reader_.Take(guard->read(kReadBufferBytes));
        // Asks for no more lines than this turn has left, so lines never passes kLinesPerTurn.
        const QList<QByteArray> ready = reader_.Next(kLinesPerTurn - lines);
        if (const int dropped = reader_.TakeDroppedCount())
            Log(QStringLiteral("Sync In: %1 line(s) longer than %2 bytes dropped")
                    .arg(dropped)
                    .arg(SyncLineReader::kMaxLineBytes));
        for (const QByteArray& line : ready) {
            ++lines;
            const QString text = QString::fromUtf8(line);
            LogIfEnabled(QStringLiteral("Sync In ") + text);
            // A copy runs: the command may destroy this object, and with it processMsg_.
            if (const auto process = processMsg_) process(text);
            // If the command destroyed this object, nothing of it may be touched, reading_
            // included.
            if (!*alive) return;
        }
    }
    // Reached when the socket is gone, replaced, or drained, or when the turn's limit broke the
    // loop.
    reading_ = false;
}

void PlayButtonSync::Send(const QString& text) {
    // Only the sending side sends; on a receiver the text is dropped.
    if (!sendPlay_) return;
    if (syncUdp_) {
        const OscLinkSettings& osc = osc_.CurrentSettings();
        // Copied before the send, so the destination stays fixed even if the settings change
        // during a name lookup's event loop.
        const QString host = osc.OSCHost;
        const int port = osc.OSCSend;
        // The address is always "/nvsound", not OSCAddress.
        osc_.SetOutgoing(QStringLiteral("/nvsound"), text);
        osc_.SendOSCMessage(host, port);
        return;
    }
    // With no established link the text is dropped without a message.
    if (!Connected()) return;
    LogIfEnabled(QStringLiteral("Sync ") + text);
    // With more than kMaxPendingWrite bytes still unsent, the peer is taken as not reading and
    // this text is dropped rather than queued.
    if (connection_->bytesToWrite() > kMaxPendingWrite) {
        Log(QStringLiteral("Sync ") + text + QStringLiteral(" not sent: the remote Norvane is not reading"));
        return;
    }
    connection_->write((text + QStringLiteral("\r\n")).toUtf8());
}

void PlayButtonSync::Shutdown() {
    // Set first, so a retry timer or lost-link handler still pending arms no new attempt.
    shuttingDown_ = true;
    // The current choice is written back before the server and link close.
    SaveChoice();
    CloseServer();
    CloseConnection();
}

}  // namespace nv
