#pragma once
// The save of the cue editor: the checks, the record made from the form and written into the open
// cue file at the cue's place (appended for a new cue; for an insert the later cues move down one
// place with every reference to them raised, and the whole file is replaced atomically), the show
// read again, the reminder about cues that act on this one, and a backup copy every fifth save.
//
// A record that cannot be written (a read-only show, a full disk) is reported and the show's file
// keeps the old record: a single record goes out in one write, several in an atomic replace.
//
// Threads: main thread only.
#include <QString>

namespace nv {

class CueEditor;

class EditorSave {
  public:
    explicit EditorSave(CueEditor& editor) : editor_(editor) {}

    bool SaveClicked();

  private:
    bool Fail(const QString& title, const QString& text, int field);
    int SpeakerMask() const;
    void Remind(int r);

    CueEditor& editor_;
};

}  // namespace nv
