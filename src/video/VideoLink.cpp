/*
 * Runs six TCP servers for the video players (main, secondary and four network players) and wires
 * each server's callbacks, so that connects, losses, refused connections and errors become log
 * lines and operator notices, and received bytes are split into replies for the handler. Outgoing
 * commands are framed or converted and sent to one server, or, for network sends, to each player
 * picked by a bit mask, which also records the row that player last started. The watchdog is tied
 * to a connection counter: each main connect bumps mainConnection_, RestartWatchdog stamps it into
 * watchdogConnection_, and a timeout acts only while the two match. The servers listen only after
 * OpenServers; every std::function hook and the handler are checked before use.
 */
#include "video/VideoLink.h"

#include "support/Log.h"
#include "support/OperatorPort.h"
#include "support/Win1252.h"
#include "video/VideoFraming.h"

namespace nv::video {

namespace {
// A start message is several records ("bright..", .., "play", "infade.."): the player starts
// the row when any of them is a play, not only when the message begins with one.
bool StartsPlaying(const QString& command) {
    // Splits on the record separator; a record counts when it starts with "play" or is exactly
    // "xplay". For example, "bright5<RS>play<RS>infade" is true at its second record. An empty
    // command gives one empty record and false.
    for (const QString& record : command.split(QLatin1Char(kRecordSeparator)))
        if (record.startsWith(QLatin1String("play")) || record == QLatin1String("xplay")) return true;
    return false;
}

QString Name(Player p) {
    // Any value other than Main is named "Secondary".
    return p == Player::Main ? QStringLiteral("Main") : QStringLiteral("Secondary");
}
}  // namespace

// settings_ is declared before main_ and second_, so it is built before their initialisers read
// settings_.firstWordMs; reordering the members would read an unbuilt value.
VideoLink::VideoLink(OperatorPort& op, VideoLinkSettings settings, std::unique_ptr<OneShotTimer> watchdog)
    : op_(op),
      settings_(std::move(settings)),
      watchdog_(std::move(watchdog)),
      main_(QStringLiteral("Main video server"), settings_.firstWordMs),
      second_(QStringLiteral("Secondary video server"), settings_.firstWordMs) {
    watchdog_->onTimeout = [this] {
        // Only the connection that pinged can run out: a later player starts its own.
        if (!main_.Connected() || watchdogConnection_ != mainConnection_) return;
        Log(QStringLiteral("Video player watchdog: no ping from the main player for 45 s"));
        if (onWatchdog) onWatchdog();
    };
    WireLocal(Player::Main);
    WireLocal(Player::Secondary);
    for (int n = 1; n <= kNetPlayers; ++n) {
        // Slot n - 1 holds player n, so the array covers players 1..4.
        net_[static_cast<std::size_t>(n - 1)] = std::make_unique<PlayerServer>(
            QStringLiteral("Network video server ") + QString::number(n), settings_.firstWordMs);
        WireNet(n);
    }
}

VideoLink::~VideoLink() {
    // Set first so that servers closing during destruction raise no disconnect notice, and the
    // network error notice is skipped.
    ShuttingDown = true;
    // The timer is told to drop its lambda, which holds this, before the link's members go away.
    watchdog_->onTimeout = nullptr;
}

void VideoLink::RestartWatchdog() {
    // A ping with no main connection is ignored and no stamp is taken.
    if (!main_.Connected()) return;
    watchdogConnection_ = mainConnection_;
    watchdog_->Start(kWatchdogMs);
}

void VideoLink::WireLocal(Player p) {
    PlayerServer& s = Server(p);
    // True when any piece split by the local rules passes IsPlayerReply.
    s.isReply = [](const QByteArray& bytes) {
        for (const QString& piece : SplitLocalReplies(bytes))
            if (IsPlayerReply(piece)) return true;
        return false;
    };
    s.onConnected = [this, p] {
        Log(Name(p) + QStringLiteral(" video player connected"));
        if (p == Player::Main) {
            // A new connection stops the watchdog inherited from the old one; it starts again only
            // on this connection's first ping.
            ++mainConnection_;
            watchdog_->Stop();
        }
        op_.Notice(kConnectKind, Name(p) + QStringLiteral(" Video player is Connected."), NoticeLevel::Info);
        if (localConnected) localConnected(p);
    };
    s.onDisconnected = [this, p] {
        Log(Name(p) + QStringLiteral(" video player disconnected"));
        if (p == Player::Main) watchdog_->Stop();
        // Listeners hear every loss; only the operator notice below is held back while shutting
        // down, resetting, or when quietDisconnect says the restart reports it.
        if (localDisconnected) localDisconnected(p);
        if (ShuttingDown || Resetting || (quietDisconnect && quietDisconnect(p))) return;
        op_.Notice(kLinkKind, Name(p) + QStringLiteral(" Video player is Disconnected."), NoticeLevel::Warning);
    };
    s.onRefused = [this, p](const QString& why) {
        op_.Notice(kStrangerKind, Name(p) + QStringLiteral(" video port: ") + why, NoticeLevel::Info);
    };
    // Errors of the local servers are only logged; those of the network servers also reach the
    // operator.
    s.onError = [p](const QString& code) { Log(Name(p) + QStringLiteral(" Server error: ") + code); };
    s.onData = [this, p](const QByteArray& chunk) { Received(p, chunk); };
}

void VideoLink::WireNet(int n) {
    PlayerServer& s = NetServer(n);
    s.isReply = [n](const QByteArray& bytes) {
        for (const QString& piece : SplitNetReplies(bytes, n))
            if (IsPlayerReply(piece)) return true;
        return false;
    };
    s.onConnected = [this, n] {
        Log(QStringLiteral("Network video player %1 connected").arg(n));
        if (netIndicator) netIndicator(n, true);
    };
    s.onDisconnected = [this, n] {
        Log(QStringLiteral("Network video player %1 disconnected").arg(n));
        if (netIndicator) netIndicator(n, false);
    };
    s.onRefused = [this, n](const QString& why) {
        op_.Notice(kStrangerKind, QStringLiteral("Network video port #%1: ").arg(n) + why, NoticeLevel::Info);
    };
    s.onError = [this, n](const QString& code) {
        if (ShuttingDown) return;
        op_.Notice(kNoticeKind, QStringLiteral("Network Video problem: #%1 Error message: ").arg(n) + code);
    };
    s.onData = [this, n](const QByteArray& chunk) { ReceivedNet(n, chunk); };
}

bool VideoLink::ReopenServer(Player p) {
    PlayerServer& server = Server(p);
    server.Close();
    // Example: with netPort 5065 the main player listens on 5065 and the secondary on 5066. Close
    // comes first so the port is free again before Listen.
    const int port = settings_.netPort + (p == Player::Main ? 0 : 1);
    const bool ok = server.Listen(static_cast<quint16>(port), settings_.address);
    // A failed reopen is logged and returned as false; no notice is raised.
    if (!ok) Log(QStringLiteral("Video player port %1 could not be opened again").arg(port));
    return ok;
}

bool VideoLink::OpenServers() {
    // Listen stays on the left of && so that every server still tries its port after an earlier
    // failure; swapped operands would short-circuit and skip the rest. A server disabled in
    // settings leaves the flag true.
    bool localOk = true;
    if (settings_.mainServer) {
        localOk = main_.Listen(static_cast<quint16>(settings_.netPort), settings_.address) && localOk;
        Log(QStringLiteral("Main Waiting for clients..."));
    }
    if (settings_.secondServer) {
        localOk = second_.Listen(static_cast<quint16>(settings_.netPort + 1), settings_.address) && localOk;
        Log(QStringLiteral("Secondary Waiting for clients..."));
    }
    // A port another program holds is told and the program goes on: nothing waits for a click.
    if (!localOk)
        op_.Notice(kNoticeKind,
                   QStringLiteral("Network Settings problem: There is a conflict in local network "
                                  "communication addresses (video player port %1 or %2 is taken).")
                       .arg(settings_.netPort)
                       .arg(settings_.netPort + 1),
                   NoticeLevel::Error);
    bool netOk = true;
    // Network player n listens on netVideo + n - 1, for example 5900..5903.
    for (int n = 1; n <= kNetPlayers; ++n)
        netOk =
            NetServer(n).Listen(static_cast<quint16>(settings_.netVideo + n - 1), settings_.address) && netOk;
    if (!netOk)
        op_.Notice(kNoticeKind,
                   QStringLiteral("Network Settings problem: There is a conflict in remote video network "
                                  "communication addresses (a port from %1 to %2 is taken).")
                       .arg(settings_.netVideo)
                       .arg(settings_.netVideo + kNetPlayers - 1),
                   NoticeLevel::Error);
    return localOk && netOk;
}

void VideoLink::CloseServers() {
    // Every server is closed, including those never opened because settings disabled them.
    main_.Close();
    second_.Close();
    for (auto& s : net_)
        s->Close();
}

bool VideoLink::NetConnected(int player) const {
    // Numbers outside 1..4 are refused here; NetServer itself does no such check.
    if (player < 1 || player > kNetPlayers) return false;
    return net_[static_cast<std::size_t>(player - 1)]->Connected();
}

int VideoLink::NetRow(int player) const {
    // -1 both for an out-of-range player and for one with no row recorded yet.
    if (player < 1 || player > kNetPlayers) return -1;
    return netRows_[static_cast<std::size_t>(player - 1)];
}

void VideoLink::SetNetRow(int player, int row) {
    if (player < 1 || player > kNetPlayers) return;
    netRows_[static_cast<std::size_t>(player - 1)] = row;
}

void VideoLink::SendMsg(const QString& command) {
    // Only when the hook is set and returns true; otherwise the main player gets it.
    const bool secondary = secondaryPrepared && secondaryPrepared();
    SendMsgTo(secondary ? Player::Secondary : Player::Main, command);
}

void VideoLink::SendMsgTo(Player player, const QString& command) {
    const bool secondary = player == Player::Secondary;
    Log((secondary ? QStringLiteral("To Secondary: ") : QStringLiteral("To Host: ")) + command);
    (secondary ? second_ : main_).Send(Frame(command));
}

void VideoLink::SendHostMsg(const QString& command) {
    // Framed like SendMsgTo, but with its own log prefix; Send(Player, ...) routes here.
    Log(QStringLiteral("HostA: ") + command);
    main_.Send(Frame(command));
}

void VideoLink::SendSlaveMsg(const QString& command) {
    Log(QStringLiteral("SlaveA: ") + command);
    second_.Send(Frame(command));
}

void VideoLink::SendNetCmd(const QString& text, int channel) {
    // Sent with ToAnsi and no framing, so the caller must end each record itself. kLightingChannel
    // and any other value are only logged.
    if (channel == kMainChannel)
        main_.Send(ToAnsi(text));
    else if (channel == kSecondChannel)
        second_.Send(ToAnsi(text));
    else
        Log(QStringLiteral("Not sent to the lighting program (no lighting link here): ") + text);
}

void VideoLink::SendNetVideo(const QString& command, int mask, bool quiet, int startRow) {
    Log(QStringLiteral("Send ") + command + QStringLiteral(" to ") + QString::number(mask));
    // Framed once; the same bytes go to each selected player.
    const QByteArray bytes = Frame(command);
    for (int n = 1; n <= kNetPlayers; ++n) {
        // Bit n - 1 selects player n. For example, mask 5 (binary 101) reaches players 1 and 3.
        if (!(mask & (1 << (n - 1)))) continue;
        PlayerServer& s = NetServer(n);
        if (!s.Connected()) {
            if (!quiet && !command.startsWith(QLatin1String("open")))
                op_.Notice(kNoticeKind, QStringLiteral("No Network Player: There is not a networked player "
                                                       "connected as %1.")
                                            .arg(n));
            continue;
        }
        s.Send(bytes);
        // Only players actually sent to take the row; an explicit startRow wins, then the selected
        // row, and with neither the old row stays.
        if (StartsPlaying(command)) {
            if (startRow >= 0)
                SetNetRow(n, startRow);
            else if (selectedRow)
                SetNetRow(n, selectedRow());
        }
        // Checked after the send and after any row update, so a command that both plays and fades
        // out reports the new row. The row reported may be -1 when none was recorded.
        if ((command.contains(QLatin1String("outfade")) || command.startsWith(QLatin1String("stop"))) &&
            netRowFinished)
            netRowFinished(NetRow(n));
    }
}

void VideoLink::Received(Player p, const QByteArray& chunk) {
    const QString from =
        p == Player::Main ? QStringLiteral("From Main: ") : QStringLiteral("From Secondary: ");
    for (const QString& piece : SplitLocalReplies(chunk)) {
        // Oversized pieces are logged by their size only and never reach the handler.
        if (piece.size() > kMaxReplyChars) {
            Log(from + QStringLiteral("a reply of %1 characters was ignored").arg(piece.size()));
            continue;
        }
        // Logged even when no handler is set.
        Log(from + piece);
        if (!handler) continue;
        if (p == Player::Main)
            handler->HandlePlayerResponse(piece);
        else
            handler->HandleSlaveResponse(piece);
    }
}

void VideoLink::ReceivedNet(int n, const QByteArray& chunk) {
    const QString from = QStringLiteral("From Net%1: ").arg(n);
    // Same as Received, with the network player's own splitting rules and its number passed to the
    // handler.
    for (const QString& piece : SplitNetReplies(chunk, n)) {
        if (piece.size() > kMaxReplyChars) {
            Log(from + QStringLiteral("a reply of %1 characters was ignored").arg(piece.size()));
            continue;
        }
        Log(from + piece);
        if (handler) handler->HandleNetPlayerResponse(piece, n);
    }
}

}  // namespace nv::video
