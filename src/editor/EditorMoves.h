#pragma once
// The cue editor's list operations on the cue it edits: moving it up or down (one place, or to a
// position typed into the position field), "Same" (the previous cue's settings into the form) and
// Delete. A move changes the records of the open show through the edit history as one step, the
// references between cues following their cues, and then reads the list again with the moved cue
// selected.
//
// Only a cue that is in the file moves: a new cue not saved yet, or a form with unsaved changes,
// is refused with a warning (the list read after the move would replace the form).
//
// Threads: main thread only. The questions and the list read run nested event loops.

namespace nv {

class CueEditor;

class EditorMoves {
  public:
    explicit EditorMoves(CueEditor& editor) : editor_(editor) {}

    void Move(bool down);
    bool Clone();
    bool Delete();

  private:
    bool Apply(int from, int to);

    CueEditor& editor_;
};

}  // namespace nv
