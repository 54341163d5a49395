#pragma once
// The hover position window's model: what the slider spans for the cue that plays now, and the
// jump when the operator lets go of it. A sound cue spans its stream's length in whole seconds
// (rounded) and shows minutes:seconds; a video cue spans its video in tenths of a second (the
// players' own unit) and shows seconds, and the jump is a "goto" to its player.
//
// Threads: main thread only.
#include <QString>
#include <optional>

#include "audio/engine/Types.h"
#include "video/VideoLink.h"

namespace nv {

class MainShow;

struct PositionSpan {
    int range = 0;
    int value = 0;
    bool video = false;
};

class PositionControl {
  public:
    explicit PositionControl(MainShow& show) : show_(show) {}

    // What the window shows now; nothing while the current sound does not play and the current
    // video's player has reported no position of at least 1.
    std::optional<PositionSpan> Current() const;
    // The current sound is paused or stalled (a click on the button does not open the window).
    bool Paused() const;
    // The slider was let go at `value`.
    void SeekTo(const PositionSpan& span, int value);

    static PositionSpan SoundSpan(double lengthSeconds, double positionSeconds);
    static QString Text(int value, bool video);

  private:
    video::Player PlayerOf(int row) const;
    static audio::DWORD State(audio::DWORD channel);

    MainShow& show_;
};

}  // namespace nv
