#include "timecode/TimecodeFollower.h"

namespace nv {

TimecodeFollower::TimecodeFollower(TimecodeClock::Clock clock, TimecodeClockSettings settings)
    : clock_(std::move(clock), settings) {
    poll_.setInterval(kPollMs);
    poll_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Evaluate(); });
}

void TimecodeFollower::Reading(const TimecodeSync& sync) {
    clock_.Sync(sync);
    if (!poll_.isActive()) poll_.start();
    Evaluate();
}

void TimecodeFollower::SetTriggers(std::vector<TimecodeTrigger> triggers) {
    triggers_.Set(std::move(triggers));
}

void TimecodeFollower::Evaluate() {
    const TimecodeState state = clock_.State();
    if (state != shown_) {
        shown_ = state;
        if (onState) onState(state);
    }
    if (!clock_.Running()) poll_.stop();
    if (firing_) return;  // a cue being prepared waits with events running; caught up afterwards
    const bool running = state == TimecodeState::Locked || state == TimecodeState::Freewheel;
    firing_ = true;
    if (onPosition) onPosition(clock_.Seconds(), running);
    // Triggers passed while a cue was prepared are taken up at once, in time order.
    for (std::vector<int> rows = triggers_.Advance(clock_.Seconds(), running); !rows.empty();
         rows = triggers_.Advance(clock_.Seconds(), clock_.Running())) {
        for (int row : rows)
            if (onFire) onFire(row);
    }
    firing_ = false;
}

}  // namespace nv
