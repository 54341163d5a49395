#pragma once
// What the players' replies do to the show: positions drive pause points, the automatic fade and
// time-line triggers (Mainloc, Slaveloc); "open" marks a player ready; "done", "donePF",
// "doneXF", "pict", "pictXF" and "paused" colour rows and advance the selection; "error" tells
// the operator (a notice: a player's fault never waits for a click) and marks the prepared cue
// unplayable; the main player's "ping" feeds the watchdog. Replies that match nothing are ignored.
//
// Threads: main thread only (called from the link's socket events).
#include <QString>
#include <functional>

#include "video/VideoLink.h"
#include "video/VideoState.h"

namespace nv {
class ShowControl;
}

namespace nv::video {

class VideoReplies : public VideoReplyHandler {
  public:
    static constexpr int kStopAfterPauseMs = 50;

    VideoReplies(ShowControl& show, VideoLink& link, VideoState& state);

    void HandlePlayerResponse(const QString& text) override;
    void HandleSlaveResponse(const QString& text) override;
    void HandleNetPlayerResponse(const QString& text, int player) override;

    void Mainloc(int position) { Location(Player::Main, position); }
    void Slaveloc(int position) { Location(Player::Secondary, position); }

    // "open" and "error" of the local players, and of the network players.
    std::function<void(Player p)> onOpen;
    std::function<void(Player p, const QString& why)> onError;
    std::function<void()> onNetOpen;
    std::function<void(const QString& why)> onNetError;

  private:
    void Handle(Player p, const QString& text);
    void Location(Player p, int position);
    void Advance(Player p);
    int& PrevRow(Player p);
    std::uint32_t Finished(Player p) const;

    ShowControl& show_;
    VideoLink& link_;
    VideoState& st_;
};

}  // namespace nv::video
