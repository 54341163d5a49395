#pragma once
// The video players' link: six TCP servers the players connect to as clients (the main player on
// NetPort, the secondary on NetPort + 1, network players 1..4 on NetVideo .. NetVideo + 3), one
// player each (PlayerServer: a connection is a player once it has said a player's word).
// Commands go out framed with record separators; replies are split by each player's rules and
// handed to the reply handler.
//
// The watchdog belongs to the main player's connection: its first "ping" starts it, every ping
// starts it again, and it ends with that connection, so a player that went away can never have
// the next one reset.
//
// Whatever the players or strangers on their ports do is told to the operator as notices
// (OperatorPort::Notice, kinds kNoticeKind and kStrangerKind), never as a box that waits: a
// player's connect, its loss, refused connections, ports that cannot be opened.
//
// Threads: main thread only. `ShuttingDown` and `Resetting` keep the disconnect notice away while
// the program closes or a player is being reset.
#include <QHostAddress>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "video/OneShotTimer.h"
#include "video/PlayerServer.h"

namespace nv {
class OperatorPort;
}

namespace nv::video {

enum class Player { Main, Secondary };

struct VideoLinkSettings {
    bool mainServer = true;    // VideoPort "NET" (and "Windows", which has no meaning here)
    bool secondServer = true;  // SecondVideo "NET"
    int netPort = 5065;
    int netVideo = 5900;
    QHostAddress address = QHostAddress::Any;
    // How long a new connection has to say a player's first word.
    int firstWordMs = PlayerServer::kFirstWordMs;
};

// What the replies do; the video cues implement it.
class VideoReplyHandler {
  public:
    virtual ~VideoReplyHandler() = default;
    virtual void HandlePlayerResponse(const QString& text) = 0;
    virtual void HandleSlaveResponse(const QString& text) = 0;
    virtual void HandleNetPlayerResponse(const QString& text, int player) = 0;
};

class VideoLink {
  public:
    static constexpr int kWatchdogMs = 45000;
    static constexpr int kNetPlayers = 4;
    // Channels of SendNetCmd.
    static constexpr int kMainChannel = 0;
    static constexpr int kSecondChannel = 1;
    static constexpr int kLightingChannel = 2;
    // Notices: faults of the players and what is done about them; a player's link lost; a player
    // connected; connections of strangers on their ports. Kept apart, so that a flood of one kind
    // never folds away the news of another (a player that comes and goes at once is told both).
    inline static const QString kNoticeKind = QStringLiteral("video");
    inline static const QString kLinkKind = QStringLiteral("video link");
    inline static const QString kConnectKind = QStringLiteral("video player");
    inline static const QString kStrangerKind = QStringLiteral("video port");

    VideoLink(OperatorPort& op, VideoLinkSettings settings, std::unique_ptr<OneShotTimer> watchdog);
    ~VideoLink();
    VideoLink(const VideoLink&) = delete;
    VideoLink& operator=(const VideoLink&) = delete;

    // The deferred start-up step: main and secondary servers, then the four network players'.
    // A port that cannot be taken is a notice to the operator; the rest still opens. False when
    // a port could not be opened.
    bool OpenServers();
    void CloseServers();
    // Closes and opens again the server of a local player (its reset).
    bool ReopenServer(Player p);

    // ---- sending
    // To the secondary player when the prepared video cue is a secondary one, else to the main.
    void SendMsg(const QString& command);
    // The same to the named player (logged as SendMsg logs it).
    void SendMsgTo(Player player, const QString& command);
    void SendHostMsg(const QString& command);
    void SendSlaveMsg(const QString& command);
    void Send(Player player, const QString& command) {
        player == Player::Main ? SendHostMsg(command) : SendSlaveMsg(command);
    }
    // The text unchanged, channel 0 main, 1 secondary, 2 the lighting program (not served here).
    void SendNetCmd(const QString& text, int channel);
    // To every network player whose bit is in `mask` (bit 0 = player 1). A player that is not
    // connected is a notice to the operator, except for "open" commands and `quiet` sends (the
    // whole-show broadcasts of Stop All, Fade All and closing, in a show that may have no network
    // players).
    // A "play" makes `startRow` (the selected row when -1) the row of each player it reaches.
    void SendNetVideo(const QString& command, int mask, bool quiet = false, int startRow = -1);

    bool MainConnected() const { return main_.Connected(); }
    bool SecondConnected() const { return second_.Connected(); }
    bool NetConnected(int player) const;
    bool Connected(Player p) const { return p == Player::Main ? MainConnected() : SecondConnected(); }
    // The row a network player last started (-1 none).
    int NetRow(int player) const;
    void SetNetRow(int player, int row);

    // A ping of the main player: its connection's watchdog starts over.
    void RestartWatchdog();
    void StopWatchdog() { watchdog_->Stop(); }
    bool WatchdogActive() const { return watchdog_->Active(); }
    // Counts the main player's connections; the watchdog runs for one of them.
    std::uint64_t MainConnection() const { return mainConnection_; }

    PlayerServer& Server(Player p) { return p == Player::Main ? main_ : second_; }
    PlayerServer& NetServer(int player) { return *net_[static_cast<std::size_t>(player - 1)]; }

    VideoReplyHandler* handler = nullptr;
    // Whether the prepared video cue is a secondary video cue.
    std::function<bool()> secondaryPrepared;
    // The selected row, which a network "play" makes that player's row.
    std::function<int()> selectedRow;
    // A network row is done: its colour strip gets the network-video finished colour.
    std::function<void(int row)> netRowFinished;
    // The cue editor's connection indicator of a network player.
    std::function<void(int player, bool connected)> netIndicator;
    // The main or secondary player connected, or its connection ended.
    std::function<void(Player p)> localConnected;
    std::function<void(Player p)> localDisconnected;
    // Whether the end of a player's connection is told by someone else (its restart).
    std::function<bool(Player p)> quietDisconnect;
    // The main player's connection sent no ping for kWatchdogMs.
    std::function<void()> onWatchdog;
    bool ShuttingDown = false;
    bool Resetting = false;

  private:
    void WireLocal(Player p);
    void WireNet(int player);
    void Received(Player p, const QByteArray& chunk);
    void ReceivedNet(int player, const QByteArray& chunk);

    OperatorPort& op_;
    VideoLinkSettings settings_;
    std::unique_ptr<OneShotTimer> watchdog_;
    PlayerServer main_;
    PlayerServer second_;
    std::array<std::unique_ptr<PlayerServer>, kNetPlayers> net_;
    std::array<int, kNetPlayers> netRows_{-1, -1, -1, -1};
    std::uint64_t mainConnection_ = 0;
    std::uint64_t watchdogConnection_ = 0;
};

}  // namespace nv::video
