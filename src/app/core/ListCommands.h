#pragma once
// The list commands beside the cue list and in the Edit menu: Delete (the selected cue, or the
// group painted with Shift), Copy and Paste (one cue or a group of up to 25), Renumber Cue Calls,
// Undo and Redo. Each one changes the show's records through the show's edit history (undoable,
// written at once) and then reads the list again. The cue editor's saves join the same history.
//
// Threads: main thread only. The questions and the list read run nested event loops.
#include <QString>
#include <vector>

#include "cuelist/CueList.h"
#include "cuelist/CueRecord.h"
#include "editor/ShowEdits.h"

namespace nv {

class MainShow;

class ListCommands : private CueLoadObserver {
  public:
    static constexpr int kGroupLimit = 25;

    explicit ListCommands(MainShow& show);
    ~ListCommands() override;
    ListCommands(const ListCommands&) = delete;
    ListCommands& operator=(const ListCommands&) = delete;

    // `first`..`last` is the painted group (first < 0: none).
    void Delete(int first, int last);
    void Copy(int first, int last);
    void Paste();
    void Renumber(int step);
    void Undo();
    void Redo();
    // A change the cue editor wrote.
    void Record(const QString& what, const std::vector<CueRecord>& before,
                const std::vector<CueRecord>& after);

    // Applies a change of the records as one undoable step, reads the list again and selects
    // `row`; a failed write is reported and leaves the file as it was.
    bool Change(const QString& what,
                const std::function<std::vector<CueRecord>(std::vector<CueRecord>)>& change, int row);

    ShowEdits& Edits() { return edits_; }
    bool ClipboardEmpty() const { return clipboard_.empty(); }

  private:
    void CueLoadFinished() override;
    void Reread(int row);

    MainShow& show_;
    ShowEdits edits_;
    std::vector<CueRecord> clipboard_;
    QString historyOf_;  // the show file the history belongs to
};

}  // namespace nv
