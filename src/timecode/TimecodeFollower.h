#pragma once
// Follows an incoming time code for the show: the readings of a reader (MTC or LTC) set the clock,
// and the cues' triggers are checked at every reading and, while the code runs, every few
// milliseconds in between (so a freewheeling clock fires them too, and a trigger between two
// readings fires on time). A change of the clock's state (locked, freewheel, lost, stopped) is
// reported once.
//
// Threads: main thread only; the poll is a timer of the thread's event loop. The clock is given to
// the constructor.
#include <QTimer>
#include <functional>
#include <vector>

#include "timecode/TimecodeClock.h"
#include "timecode/TimecodeTriggers.h"

namespace nv {

class TimecodeFollower {
  public:
    static constexpr int kPollMs = 5;

    TimecodeFollower(TimecodeClock::Clock clock, TimecodeClockSettings settings);

    void Reading(const TimecodeSync& sync);
    void SetTriggers(std::vector<TimecodeTrigger> triggers);
    // Checks the state and the triggers now.
    void Evaluate();

    // A trigger was passed: fire the cue on `row`. It may run nested event loops; triggers passed
    // meanwhile fire once it returns.
    std::function<void(int row)> onFire;
    std::function<void(TimecodeState state)> onState;
    // Every evaluation, before the triggers: the clock's position and whether the code runs.
    std::function<void(double seconds, bool running)> onPosition;

    const TimecodeClock& Clock() const { return clock_; }
    const TimecodeTriggers& Triggers() const { return triggers_; }

  private:
    TimecodeClock clock_;
    TimecodeTriggers triggers_;
    QTimer poll_;
    TimecodeState shown_ = TimecodeState::NoSource;
    bool firing_ = false;
};

}  // namespace nv
