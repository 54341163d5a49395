/*
 * Turns wall-clock ticks into second and minute events, and keeps the show timer that the second
 * events count, along with the switch between showing the wall clock and showing the timer.
 */
#include "show/ShowClock.h"

namespace nv {

void ShowClock::Tick(const QTime& now) {
    const int second = now.msecsSinceStartOfDay() / 1000;
    const int minute = second / 60;
    // The first tick only records the current second and minute, so no event fires at start-up.
    if (!started_) {
        started_ = true;
        lastSecondOfDay_ = second;
        lastMinuteOfDay_ = minute;
        return;
    }
    if (second != lastSecondOfDay_) {
        lastSecondOfDay_ = second;
        Clock1SecondChange();
    }
    if (minute != lastMinuteOfDay_) {
        lastMinuteOfDay_ = minute;
        if (onMinute) onMinute();
    }
}

void ShowClock::Clock1SecondChange() {
    if (ShowTimerRunning) ++ShowTimerSeconds;
    if (onSecond) onSecond();
}

QString ShowClock::pDisplay() const {
    const int s = ShowTimerSeconds;
    // Example: 3725 seconds gives 01:02:05.
    return QString::asprintf("%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
}

void ShowClock::Wallclock1Click() {
    showTimerShown_ = false;
}

void ShowClock::StartTimer1Click() {
    ShowTimerSeconds = 0;
    showTimerShown_ = true;
    ShowTimerRunning = true;
}

void ShowClock::timedisplay(int which) {
    switch (which) {
        case 0:
            Wallclock1Click();
            break;
        case 126:
        case 127:
        case 128:
            // Any of these three values flips the timer between running and paused.
            ShowTimerRunning = !ShowTimerRunning;
            break;
        case 255:
            StartTimer1Click();
            break;
        default:
            break;
    }
}

}  // namespace nv
