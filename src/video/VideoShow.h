#pragma once
// The video cues plugged into the show control: the per-player state, the cue side and the
// reply side over one link, and the show's hooks pointed at them. The program and the tests
// wire video the same way through this object.
//
// Threads: main thread only. Uninstall before the show control or the link goes away.
#include <memory>

#include "video/VideoCues.h"
#include "video/VideoLink.h"
#include "video/VideoReplies.h"
#include "video/VideoState.h"

namespace nv {
class ShowControl;
class LevelFaders;
}  // namespace nv

namespace nv::video {

class VideoShow {
  public:
    VideoShow(ShowControl& show, VideoLink& link, VideoCueTiming timing = VideoCueTiming());
    ~VideoShow();
    VideoShow(const VideoShow&) = delete;
    VideoShow& operator=(const VideoShow&) = delete;

    // Sets the show's video hooks and the faders' raw level command; the link's replies come here.
    void Install(LevelFaders* faders);
    void Uninstall();

    VideoState& State() { return state_; }
    VideoCues& Cues() { return cues_; }
    VideoReplies& Replies() { return replies_; }
    // A new show: idle players, no rows of the old one.
    void Reset();

  private:
    ShowControl& show_;
    VideoLink& link_;
    LevelFaders* faders_ = nullptr;
    VideoState state_;
    VideoCues cues_;
    VideoReplies replies_;
};

}  // namespace nv::video
