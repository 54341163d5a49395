#pragma once
// Control cues act on another cue (play, pause, resume, fade out, stop, wait for its end, end its
// vamp, fade to pause, start the pre-loaded ones, or change its levels); a control cue on line 0
// is a delay that holds the list for its mix time.
//
// Threads: main thread only.

namespace nv {

class ShowControl;

class ControlCues {
  public:
    explicit ControlCues(ShowControl& show) : show_(show) {}

    // Go on control cue `row`.
    void Fire(int row);

  private:
    // The row's stream and mixer are live engine channels.
    bool HasChain(int row) const;
    void Delay(int row);
    void LevelAction(int row, int target, int action);
    void AdvanceOnEndOrStart();
    void AdvanceOnStart();

    ShowControl& show_;
};

}  // namespace nv
