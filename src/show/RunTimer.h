#pragma once
// While cues run: the elapsed and remaining times in the list, delay cues counting down and
// holding the rows below them, the automatic fade near a cue's end and time-line cues fired by
// another cue's position. Also the automatic advance of the selection and the time-of-day
// trigger.
//
// A time-line cue fires from a position sync on its source cue's channel: the engine marks the
// exact frame in the mix and hands the sync to the main thread, so the cue starts within about a
// device period of its point rather than at the next 100 ms tick. The tick still fires a point
// that the source reached by a jump (a seek past it), which no sync sees.
//
// Threads: main thread only (the threaded timers deliver their ticks there, the engine its
// syncs). BumpRow waits with events running.
#include "audio/engine/Types.h"

namespace nv {

class ShowControl;

class RunTimer {
  public:
    explicit RunTimer(ShowControl& show);

    void RunTimerTimer();
    // Puts the armed time-line trigger's sync on the source cue's channel as it is now (moves it
    // when the source's chain was built again, removes it when nothing is armed). Called when a
    // trigger is armed, when a cue starts and at every tick.
    void FollowTimeline();
    // After a cue ended: advance or rewind by the selected cue's advance mode.
    void Advance();
    void ADVTimer1Timer();
    // Moves the selection one row down (after BumpWait ms when `bwait`) and prepares it.
    void BumpRow(bool bwait);
    void Scroll();
    void AdvAtend(bool Master);
    void TDelayTimer();
    void LoopTimerTimer();

    // Time of day: armed by the selection of a clock cue, counted by the clock's minute event.
    void ArmClock(int targetMinutes, int nowMinutes);
    void Clock1MinuteChange();

  private:
    static void TimelineProc(audio::HSYNC handle, audio::DWORD channel, audio::DWORD data, void* user);
    void TimelineReached(audio::HSYNC handle);
    // The armed point was passed: the selected cue goes, once.
    void FireTimeline(int sourceRow, double position);

    ShowControl& show_;
    // The sync that follows the armed trigger, and what it was set for.
    audio::HSYNC timelineSync_ = 0;
    audio::DWORD timelineChannel_ = 0;
    int timelineRow_ = -1;
    double timelineSpot_ = -1;
};

}  // namespace nv
