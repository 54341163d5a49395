#pragma once
// While cues run: the elapsed and remaining times in the list, delay cues counting down and
// holding the rows below them, the automatic fade near a cue's end and time-line cues fired by
// another cue's position. Also the automatic advance of the selection and the time-of-day
// trigger.
//
// Threads: main thread only (the threaded timers deliver their ticks there). BumpRow waits with
// events running.

namespace nv {

class ShowControl;

class RunTimer {
  public:
    explicit RunTimer(ShowControl& show);

    void RunTimerTimer();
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
    ShowControl& show_;
};

}  // namespace nv
