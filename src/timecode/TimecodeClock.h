#pragma once
// The show's time code clock: follows the readings of the incoming code (MTC or LTC) and runs on
// between them on the host's steady clock, so the position is good to a fraction of a frame at any
// moment. When no reading came for `lossFrames` frames the code is lost: with `freewheel` the clock
// runs on by itself for `freewheelFrames` more frames (state Freewheel) and then stops (Lost);
// without it the clock stops at once at the last time read (Lost). The next reading locks it again.
// A full-frame locate with no running code after it leaves the clock standing at that time
// (Stopped).
//
// Threads: main thread only. The time source is given to the constructor (nanoseconds, steady).
#include <cstdint>
#include <functional>

#include "timecode/TimecodeSync.h"

namespace nv {

enum class TimecodeState { NoSource, Stopped, Locked, Freewheel, Lost };
const char* TimecodeStateName(TimecodeState state);  // "no time code", "stopped", "locked", …

struct TimecodeClockSettings {
    int lossFrames = 4;
    bool freewheel = true;
    int freewheelFrames = 50;
};

class TimecodeClock {
  public:
    using Clock = std::function<std::int64_t()>;

    TimecodeClock(Clock clock, TimecodeClockSettings settings);

    void Sync(const TimecodeSync& reading);
    // Forgets the source (it was switched off or changed).
    void Reset();

    TimecodeState State() const;
    // Position in frames at the source's rate, now.
    double Frames() const;
    double Seconds() const { return SecondsOfFrames(Frames(), rate_); }
    TimecodeRate Rate() const { return rate_; }
    Timecode Current() const;
    // Whether the state may still change by itself (the owner keeps polling while true).
    bool Running() const;
    const TimecodeClockSettings& Settings() const { return settings_; }
    std::int64_t Now() const { return clock_(); }

  private:
    double FramesAt(std::int64_t now) const;

    Clock clock_;
    TimecodeClockSettings settings_;
    bool have_ = false;
    TimecodeSync last_;
    TimecodeRate rate_ = TimecodeRate::Fps25;
};

}  // namespace nv
