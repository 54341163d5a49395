#pragma once
// Stop, Stop All, Pause (the left button pauses the sound, the right one freezes a fade), Resume
// (continuing a frozen fade over the time it had left), the start of pre-loaded cues and Rewind.
// Pause and Resume act on the sound cue fired last, not on the selection.
//
// Threads: main thread only. Stop All waits with events running.
#include <QtCore/qnamespace.h>

namespace nv {

class ShowControl;

class Transport {
  public:
    explicit Transport(ShowControl& show) : show_(show) {}

    void StopPlay(int mrow);
    void btnStopClick();
    void btnStopAllClick();
    void btnPauseMouseDown(Qt::MouseButton button);
    void btnPauseMouseUp(Qt::MouseButton button);
    void btnPauseClick() { clickPause(); }
    void clickPause();
    // Pauses the row's sound cue (with `fadeOnly` only a running fade stands still).
    void PauseRow(int mrow, bool fadeOnly);
    void btnNotClick();
    void ResumePlay(int mrow);
    void LoadedPlay(int mrow);
    void btnRewindClick();
    void DoRewind();

  private:
    ShowControl& show_;
};

}  // namespace nv
