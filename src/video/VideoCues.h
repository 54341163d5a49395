#pragma once
// Video, secondary video and network video cues: reading a cue's File text and preparing the
// player when the cue is selected (ParseDVD), firing it by its Action, the start message
// (LoadedVPlay), resume (dvdresume), and what the transport buttons do on video.
//
// File text: path ";" start ["," a ["," b ["," c]]] in tenths of a second, "LIVE;..." for the
// live input, or a plain line number for a cue that continues the video of that line.
//
// Nothing here waits in a loop for a player: what has to wait for a player's "open" (the cue's
// "goto", a start fired before the player was ready) waits in the player's queue (PlayerQueue),
// while the show and every remote command go on.
//
// Threads: main thread only.
#include <QString>
#include <QTimer>
#include <functional>

#include "video/PlayerQueue.h"
#include "video/VideoState.h"

namespace nv {
class ShowControl;
class OperatorPort;
}  // namespace nv

namespace nv::video {

// How long the players' queues wait: for "open" from a local player, from the network players,
// and for a player that is not connected (one being started again).
struct VideoCueTiming {
    static constexpr int kOpenWaitMs = 4000;
    static constexpr int kNetOpenWaitMs = 1000;
    static constexpr int kAbsentLimitMs = 15000;
    PlayerQueue::Timing local{kOpenWaitMs, kAbsentLimitMs};
    PlayerQueue::Timing net{kNetOpenWaitMs, kAbsentLimitMs};
};

class VideoCues {
  public:
    using Timing = VideoCueTiming;

    VideoCues(ShowControl& show, VideoLink& link, VideoState& state, Timing timing = Timing());

    // The selected cue's preparation, during its parse; may mark it unplayable.
    void ParseDVD(int row);
    // The selection finished preparing a video cue (continue flag, network row).
    void Selected(int row);
    // Go on the selected video cue.
    void Fire(int row);
    void LoadedVPlay(int row);
    // `fromTimer`: the run timer asked for it, which resumes whatever the Action.
    void dvdresume(bool fromTimer = false);
    // The transport's commands on the selected video cue: "stop", "cpause", "pause",
    // "outfade1000", "resume", and on every player "stopall", "fadeall".
    void Command(int row, const QString& command);
    // A player connected: the file of the cue prepared for it, which it never got (it came up
    // after the selection) or lost (it was started again), is opened on it now, so that Go
    // plays the cue.
    void PlayerConnected(Player p);
    // A player's link ended: what it played is over for the show (its rows are no longer
    // running, so they can be played again) and its prepared file has to go to it again.
    void PlayerDisconnected(Player p);
    // Replies: "open" (for the network players, once all of the cue's have answered) and "error".
    void Opened(Player p);
    void NetOpened();
    void OpenFailed(Player p, const QString& why);
    void NetOpenFailed(const QString& why);
    // Whether a start or an open waits for the player.
    bool Waiting(Player p) const { return Queue(p).StartWaiting() || !Queue(p).Idle(); }
    // A new show: nothing of the old one waits for a player any more.
    void Reset();
    // "move": seek the prepared cue's player 10 s (100 tenths) on or back.
    void Move(bool forward);

    static Player PlayerOfKind(const QString& kind) {
        return kind == QLatin1String("5") ? Player::Secondary : Player::Main;
    }
    static QString Geometry(const ShowControl& show, int row);

    // To the network players of the mask in network-video mode, else to the local player that
    // holds the prepared cue (the cue editor's raw "!" commands go this way too).
    void SendToCue(const QString& command);

  private:
    PlayerQueue& Queue(Player p) { return p == Player::Main ? mainQ_ : secondQ_; }
    const PlayerQueue& Queue(Player p) const { return p == Player::Main ? mainQ_ : secondQ_; }
    // The start of a cue was given up; the operator is told why.
    void StartDropped(int row, const QString& why);
    // A cue starts on the player: the rows it played before are over.
    void Replaced(int row, Player p, bool net);
    bool IsNet() const;
    Player CurrentPlayer() const;
    int& PrevRow(Player p);
    void ReadNumbers(int row, Player p, const QString& path, const QString& numbers, bool net);
    void StartCountdown(int row);
    void Pause(int row, const QString& command);
    void StopRow(int row);
    void Advance(bool wait);

    ShowControl& show_;
    VideoLink& link_;
    VideoState& st_;
    PlayerQueue mainQ_;
    PlayerQueue secondQ_;
    PlayerQueue netQ_;
    // The fade countdown shown in the row while a player fades.
    QTimer countdown_;
    int countdownRow_ = -1;
    int countdownSeconds_ = 0;
    int countdownTicks_ = 0;
};

}  // namespace nv::video
