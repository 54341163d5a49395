#pragma once
// Video, secondary video and network video cues: reading a cue's File text and preparing the
// player when the cue is selected (ParseDVD), firing it by its Action, the start message
// (LoadedVPlay), resume (dvdresume), and what the transport buttons do on video.
//
// File text: path ";" start ["," a ["," b ["," c]]] in tenths of a second, "LIVE;..." for the
// live input, or a plain line number for a cue that continues the video of that line.
//
// Threads: main thread only. Preparation waits (with events running) for the players' "open".
#include <QString>
#include <QTimer>
#include <functional>

#include "video/VideoState.h"

namespace nv {
class ShowControl;
class OperatorPort;
}  // namespace nv

namespace nv::video {

class VideoCues {
  public:
    static constexpr int kOpenWaitMs = 4000;
    static constexpr int kNetOpenWaitMs = 1000;

    VideoCues(ShowControl& show, VideoLink& link, VideoState& state);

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
    // A player connected: when the prepared cue is its own and its file never reached it (the
    // player was started with the show and came up after the first selection), it gets the
    // open and goto now, so that Go plays the cue.
    void PlayerConnected(Player p);
    // "move": seek the prepared cue's player 10 s (100 tenths) on or back.
    void Move(bool forward);

    static Player PlayerOfKind(const QString& kind) {
        return kind == QLatin1String("5") ? Player::Secondary : Player::Main;
    }
    static QString Geometry(const ShowControl& show, int row);

    // Waits with events running until `done` or `ms` passed; replaceable for tests.
    std::function<bool(const std::function<bool()>& done, int ms)> waitUntil;

    // To the network players of the mask in network-video mode, else to the local player that
    // holds the prepared cue (the cue editor's raw "!" commands go this way too).
    void SendToCue(const QString& command);

  private:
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
    // The fade countdown shown in the row while a player fades.
    QTimer countdown_;
    int countdownRow_ = -1;
    int countdownSeconds_ = 0;
    int countdownTicks_ = 0;
};

}  // namespace nv::video
