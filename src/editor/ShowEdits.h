#pragma once
// Every change to the open show's records, with undo and redo back to the opening of the show.
// A change is given as the whole list after it; what changed is kept as the smallest run of
// records that differs (the records before and after it), and written to the file at once: a run
// of a few records that keeps the count (a saved cue, two cues swapped) in place in one write,
// anything larger by the atomic replace of the whole file. Undo and redo write
// the kept records back the same way, so the file always holds the current state.
//
// A write that fails leaves the file and the history as they were and reports why.
//
// Threads: main thread only.
#include <QString>
#include <functional>
#include <vector>

#include "cuelist/CueRecord.h"

namespace nv {

class CueFile;

class ShowEdits {
  public:
    explicit ShowEdits(CueFile& file) : file_(file) {}

    // Applies `change` to the current records. False (with `error`) when the file could not be
    // written; nothing is recorded then. An unchanged list records nothing and returns true.
    // `change` works on its own copy of the records and must not touch the file itself.
    bool Apply(const QString& what,
               const std::function<std::vector<CueRecord>(std::vector<CueRecord>)>& change,
               QString* error = nullptr);
    // Records a change another writer already made (the editor's save), from the records before.
    void Record(const QString& what, const std::vector<CueRecord>& before,
                const std::vector<CueRecord>& after);

    bool CanUndo() const { return done_ > 0; }
    bool CanRedo() const { return done_ < steps_.size(); }
    QString UndoText() const { return CanUndo() ? steps_[done_ - 1].what : QString(); }
    QString RedoText() const { return CanRedo() ? steps_[done_].what : QString(); }
    bool Undo(QString* error = nullptr);
    bool Redo(QString* error = nullptr);
    // A show was opened: its history starts here.
    void Clear();

  private:
    struct Step {
        QString what;
        std::size_t at = 0;
        std::vector<CueRecord> before, after;  // the differing run, before and after
    };
    static Step Diff(const QString& what, const std::vector<CueRecord>& before,
                     const std::vector<CueRecord>& after);
    // `whole`: the full list after the write when the caller has it (saves reading the file).
    bool Write(std::size_t at, const std::vector<CueRecord>& from, const std::vector<CueRecord>& to,
               QString* error, const std::vector<CueRecord>* whole = nullptr);

    CueFile& file_;
    std::vector<Step> steps_;
    std::size_t done_ = 0;
};

}  // namespace nv
