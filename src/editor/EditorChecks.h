#pragma once
// The checks of the editor's file field: the full one before a save (`Edit2Test`) and the quick
// one when the field is left (`Edit2ExitTest`). A check that fails tells the operator, names the
// field to focus and marks the cue unplayable, so a test or a save stops.
//
// A control cue (the file field is a cue line) takes over from its target: devices, speakers and
// the levels the target was last set to, so it starts where the target stands.
//
// Threads: main thread only.
#include <QString>

namespace nv {

class CueEditor;

class EditorChecks {
  public:
    explicit EditorChecks(CueEditor& editor) : editor_(editor) {}

    bool Edit2Test();
    void Edit2ExitTest();

  private:
    bool Fail(const QString& title, const QString& text, int field);
    bool SoundOrControl(const QString& text);
    void TakeOverTarget(int n);
    bool FolderToPlaylist(const QString& folder);
    void StripFolder();

    CueEditor& editor_;
};

}  // namespace nv
