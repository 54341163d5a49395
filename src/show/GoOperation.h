#pragma once
// Go fires the selected cue: it logs the trigger, echoes an operator's press to a second machine,
// and dispatches on the cue kind. For a sound cue it attaches the end synchronisation, starts the
// mix from the start to the end levels, an optional cross-fade, seeks to the start time and
// starts the cue's mixer.
//
// Threads: main thread only. The waits for the selection keep events running.
#include <QElapsedTimer>
#include <QString>

namespace nv {

class ShowControl;

class GoOperation {
  public:
    explicit GoOperation(ShowControl& show) : show_(show) {}

    // Go on the selected row. `trigger` names the source for the log; `bremote` echoes the press
    // to a synchronised second machine.
    void PlayaFile(const QString& trigger, bool bremote);

    // The Play button and a double click on the list: wait for the selection, then Go.
    void btnPlayClick();
    void CuelistDblClick();
    // Waits for the selection (at most `waitMs`) and fires when the cue is playable. An operator's
    // or a remote Play within the Go guard's time of the one before is ignored (a nervous double
    // press must not fire the next cue too); hot keys fire their own cues and are not guarded.
    void GoWhenReady(const QString& trigger, bool bremote, int waitMs = 5000);

  private:
    // Prepares the selected row when the selection state is not its own (the list was read again
    // since). False when preparing it moved the selection on, so nothing is fired.
    bool PrepareSelected(const QString& trigger);
    // A sound cue without a chain: tells the operator why nothing sounds.
    void NotSounding(int row);
    void CommandKind(int row, const QString& kind);
    void SoundCue(int row);

    ShowControl& show_;
    QElapsedTimer lastPlay_;
};

}  // namespace nv
