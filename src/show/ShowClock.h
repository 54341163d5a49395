#pragma once
// The wall clock's events and the show timer that can take its place: a second event that counts
// the show timer, and a minute event that drives the time-of-day trigger. Whoever shows the clock
// (the window, or nobody in the headless program) only reads Text() and ShowTimerShown().
//
// Tick() is fed the wall-clock time at least once a second; a second or a minute that passes
// between two ticks is delivered once, so a late tick never fires the minute event twice.
//
// Threads: main thread only.
#include <QString>
#include <QTime>
#include <functional>

namespace nv {

class ShowClock {
  public:
    void Tick(const QTime& now);

    // Clock menu.
    void Wallclock1Click();
    void StartTimer1Click();
    void PauseTimer1Click() { ShowTimerRunning = false; }
    void ResumeTimer1Click() { ShowTimerRunning = true; }
    void EndTimer1Click() { showTimerShown_ = true; }
    // Display control from a DMX cue item on channel 0.
    void timedisplay(int which);
    // Ctrl+T: "Timer Counts Down" (kept for the settings; the timer counts up either way).
    void menTimerDirClick() { TimerDir = !TimerDir; }

    bool ShowTimerShown() const { return showTimerShown_; }
    // The show timer's "hh:nn:ss".
    QString pDisplay() const;

    bool ShowTimerRunning = false;
    int ShowTimerSeconds = 0;
    bool TimerDir = false;

    std::function<void()> onSecond;
    std::function<void()> onMinute;

  private:
    void Clock1SecondChange();

    bool started_ = false;
    int lastSecondOfDay_ = -1;
    int lastMinuteOfDay_ = -1;
    bool showTimerShown_ = false;
};

}  // namespace nv
