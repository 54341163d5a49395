#pragma once
// Selecting a row makes it the next cue: the row is parsed into the selected-cue state, loaded
// into the cue editor's fields, its device made current and, for a sound cue, its playback chain
// built, so that Go only has to start it. Every change of the selected row goes through
// ClickCueList.
//
// Threads: main thread only. ClickCueList waits with events running; SelectionDone tells Go
// whether the selection is ready.
#include <QString>

namespace nv {

class ShowControl;

class CueDispatch {
  public:
    explicit CueDispatch(ShowControl& show) : show_(show) {}

    // The selection handler, then a wait of at most a second until it is done.
    void ClickCueList();
    // The selection handler for the list's selected row.
    void CueListClicked();
    // Parses `Row` into the selected-cue state and the editor's fields.
    void ParseCue(int Row);
    // "&Play" with the line number or the cue call.
    void SetPlayCaption();

  private:
    void SelectVideo(int row);
    void SelectCommandOrControl(int row);
    bool SelectSound(int row);
    void Finish();
    bool AutoPlayAllowed() const;
    void LoadFaders(int Row);
    void LoadEditor(int Row);
    void ArmClock();

    ShowControl& show_;
    // ParseCue has just built the row's chain; the selection need not build it again.
    bool chainFresh_ = false;
};

}  // namespace nv
