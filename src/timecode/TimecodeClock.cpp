/*
 * Turns the latest time code reading into a position at any moment. Sync stores the reading. State
 * measures the frames passed since that reading on the injected clock against lossFrames and
 * freewheelFrames. FramesAt moves the position on by the same elapsed frames and holds it where
 * that state says the clock stops.
 */
#include "timecode/TimecodeClock.h"

#include <algorithm>
#include <cmath>

namespace nv {

const char* TimecodeStateName(TimecodeState state) {
    switch (state) {
        case TimecodeState::NoSource: return "no time code";
        case TimecodeState::Stopped: return "stopped";
        case TimecodeState::Locked: return "locked";
        case TimecodeState::Freewheel: return "freewheel";
        case TimecodeState::Lost: return "lost";
    }
    return "";
}

TimecodeClock::TimecodeClock(Clock clock, TimecodeClockSettings settings)
    : clock_(std::move(clock)), settings_(settings) {
    // At least one frame of loss, so a reading is Locked for some time; a negative freewheel
    // length counts as none.
    settings_.lossFrames = std::max(1, settings_.lossFrames);
    settings_.freewheelFrames = std::max(0, settings_.freewheelFrames);
}

void TimecodeClock::Sync(const TimecodeSync& reading) {
    last_ = reading;
    rate_ = reading.rate;
    have_ = true;
}

void TimecodeClock::Reset() {
    have_ = false;
}

TimecodeState TimecodeClock::State() const {
    if (!have_) return TimecodeState::NoSource;
    if (!last_.running) return TimecodeState::Stopped;
    // Frames passed since the reading at RealFps of its rate; with the default settings 2.5 frames
    // is Locked, 25 is Freewheel and 54 or more is Lost.
    const double elapsedFrames = (clock_() - last_.atNs) * 1e-9 * RealFps(rate_);
    if (elapsedFrames < settings_.lossFrames) return TimecodeState::Locked;
    if (settings_.freewheel && elapsedFrames < settings_.lossFrames + settings_.freewheelFrames)
        return TimecodeState::Freewheel;
    return TimecodeState::Lost;
}

bool TimecodeClock::Running() const {
    const TimecodeState s = State();
    return s == TimecodeState::Locked || s == TimecodeState::Freewheel;
}

double TimecodeClock::FramesAt(std::int64_t now) const {
    if (!have_) return 0;
    if (!last_.running) return last_.frames;
    // A clock value earlier than the reading's stamp counts as no time passed, so the position
    // never runs back.
    double elapsed = std::max<std::int64_t>(0, now - last_.atNs) * 1e-9 * RealFps(rate_);
    // Lost: the clock stands where it stopped (the last time read when it holds, the end of the
    // freewheel otherwise).
    const double runsFor = settings_.lossFrames + (settings_.freewheel ? settings_.freewheelFrames : 0);
    // With the defaults runsFor is 54, so 60 elapsed frames give the reading plus 54; without
    // freewheel runsFor is 4, and 5 elapsed frames give the reading itself.
    if (elapsed >= runsFor) elapsed = settings_.freewheel ? runsFor : 0;
    return last_.frames + elapsed;
}

double TimecodeClock::Frames() const {
    return FramesAt(clock_());
}

Timecode TimecodeClock::Current() const {
    return TimecodeOf(static_cast<std::int64_t>(std::floor(Frames())), rate_);
}

}  // namespace nv
