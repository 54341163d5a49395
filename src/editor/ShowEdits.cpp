/*
 * Keeps an undo history of the show file as steps. Each step holds only the changed run of records
 * and its start row. Apply runs a change on a copy of the records, diffs the result against the
 * file and writes it. Record stores a step for a change that is already written. Undo and Redo
 * write a step back the other way. done_ counts the steps in effect, so a new step drops any
 * undone steps after it.
 */
#include "editor/ShowEdits.h"

#include "cuelist/CueFile.h"

namespace nv {

ShowEdits::Step ShowEdits::Diff(const QString& what, const std::vector<CueRecord>& before,
                                const std::vector<CueRecord>& after) {
    // Strips the common head, then the common tail of what remains. Example: before A B C D and
    // after A X D give at 1, before B C, after X.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    // The bounds subtract head, so the tail never overlaps the head on either side.
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    Step s;
    s.what = what;
    s.at = head;
    s.before.assign(before.begin() + static_cast<std::ptrdiff_t>(head),
                    before.end() - static_cast<std::ptrdiff_t>(tail));
    s.after.assign(after.begin() + static_cast<std::ptrdiff_t>(head),
                   after.end() - static_cast<std::ptrdiff_t>(tail));
    return s;
}

bool ShowEdits::Write(std::size_t at, const std::vector<CueRecord>& from, const std::vector<CueRecord>& to,
                      QString* error, const std::vector<CueRecord>* whole) {
    try {
        // Runs of equal length, up to CueFile::kInPlaceRun records, are written over their own
        // rows; other sizes rewrite the whole file.
        if (from.size() == to.size() && !to.empty() && to.size() <= std::size_t(CueFile::kInPlaceRun)) {
            file_.WriteRun(static_cast<int>(at), to);
        } else if (whole) {
            file_.RewriteAll(*whole);
        } else {
            // Without the whole list (undo and redo), the file is read, the run is spliced in at
            // `at`, and the result is rewritten; a file shorter than the run fails.
            std::vector<CueRecord> all = file_.ReadAll();
            if (at + from.size() > all.size()) throw CueFileError("The show file changed under the edit");
            all.erase(all.begin() + static_cast<std::ptrdiff_t>(at),
                      all.begin() + static_cast<std::ptrdiff_t>(at + from.size()));
            all.insert(all.begin() + static_cast<std::ptrdiff_t>(at), to.begin(), to.end());
            file_.RewriteAll(all);
        }
        return true;
    } catch (const CueFileError& e) {
        if (error) *error = QString::fromStdString(e.what());
        return false;
    }
}

bool ShowEdits::Apply(const QString& what,
                      const std::function<std::vector<CueRecord>(std::vector<CueRecord>)>& change,
                      QString* error) {
    // The file's own records, not a copy: nothing writes the file before the diff is made.
    const std::vector<CueRecord>* current = nullptr;
    try {
        current = &file_.Records();
    } catch (const CueFileError& e) {
        if (error) *error = QString::fromStdString(e.what());
        return false;
    }
    const std::vector<CueRecord>& before = *current;
    // Room for what a paste adds, so the change does not move the whole show to grow it.
    std::vector<CueRecord> work;
    work.reserve(before.size() + 64);
    work.insert(work.end(), before.begin(), before.end());
    const std::vector<CueRecord> after = change(std::move(work));
    Step step = Diff(what, before, after);
    // No change means no write and no step.
    if (step.before.empty() && step.after.empty()) return true;
    // The step is kept only after the write succeeds, so the history never holds an edit the file
    // lacks.
    if (!Write(step.at, step.before, step.after, error, &after)) return false;
    steps_.resize(done_);
    steps_.push_back(std::move(step));
    ++done_;
    return true;
}

void ShowEdits::Record(const QString& what, const std::vector<CueRecord>& before,
                       const std::vector<CueRecord>& after) {
    Step step = Diff(what, before, after);
    if (step.before.empty() && step.after.empty()) return;
    steps_.resize(done_);
    steps_.push_back(std::move(step));
    ++done_;
}

bool ShowEdits::Undo(QString* error) {
    if (!CanUndo()) return false;
    const Step& s = steps_[done_ - 1];
    if (!Write(s.at, s.after, s.before, error)) return false;
    --done_;
    return true;
}

bool ShowEdits::Redo(QString* error) {
    if (!CanRedo()) return false;
    const Step& s = steps_[done_];
    if (!Write(s.at, s.before, s.after, error)) return false;
    ++done_;
    return true;
}

void ShowEdits::Clear() {
    steps_.clear();
    done_ = 0;
}

}  // namespace nv
