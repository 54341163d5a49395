/*
 * Carries out the list commands as edits through one ShowEdits history bound to the show's cue
 * file. Each change is applied to the file's records and recorded for undo, and then a fresh read
 * of the list selects a chosen row. The object observes cue loads to keep the history per show
 * file. It keeps its own clipboard of records between Copy and Paste.
 */
#include "app/core/ListCommands.h"

#include "app/core/MainShow.h"
#include "editor/ListEdits.h"
#include "show/ShowControl.h"
#include "show/Transport.h"
#include "support/Delay.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

ListCommands::ListCommands(MainShow& show) : show_(show), edits_(show.Cues().File()) {
    show_.Cues().AddObserver(this);
}

ListCommands::~ListCommands() {
    show_.Cues().RemoveObserver(this);
}

void ListCommands::CueLoadFinished() {
    // A re-read of the same show keeps its history; another show starts its own.
    if (show_.Cues().CueFileName != historyOf_) {
        // Loading a different file clears undo and redo: after editing A, opening B leaves nothing
        // of A to undo, while rereading A keeps it.
        edits_.Clear();
        historyOf_ = show_.Cues().CueFileName;
    }
}

void ListCommands::Reread(int row, int waitMs) {
    CueList& cues = show_.Cues();
    if (waitMs > 0) Delay(waitMs);
    cues.ReadCues(cues.CueFileName);
    ShowControl& show = show_.Show();
    // The wanted row is clamped to the list, so the -1 that deleting the first cue asks for
    // selects row 0; nothing is selected when the read failed or the list is empty.
    if (cues.CueFileReady && show.RowCount() > 0) show_.SelectRow(std::clamp(row, 0, show.LastRow()));
}

bool ListCommands::Change(const QString& what,
                          const std::function<std::vector<CueRecord>(std::vector<CueRecord>)>& change,
                          int row, int waitMs) {
    QString error;
    // A failed Apply skips the reread and returns false.
    if (!edits_.Apply(what, change, &error)) {
        Log(what + QStringLiteral(" not made: ") + error);
        show_.Operator().ShowError(QStringLiteral("Could not Save"),
                                   QStringLiteral("The cue file could not be changed:\n\r") + error +
                                       QStringLiteral("\n\rThe cue file is as it was."));
        return false;
    }
    Reread(row, waitMs);
    return true;
}

void ListCommands::Delete(int first, int last) {
    ShowControl& show = show_.Show();
    if (show.RowCount() == 0) return;
    OperatorPort& op = show_.Operator();
    if (first >= 0 && last > first) {
        const MsgButton answer =
            op.MessageDlg({QStringLiteral("Deleting Multiple Cues"),
                           QStringLiteral("Delete Cues #%1 thru #%2?").arg(first + 1).arg(last + 1),
                           MsgKind::Confirmation, mbYes | mbNo, mbNo});
        if (answer != mbYes) return;
        show.State().CueDeleted = true;
        // Deleting as many cues as the list holds stops all playback first. The selection goes to
        // the row above the group: cues #3 thru #5 (rows 2..4) select row 1.
        if (last - first + 1 >= show.RowCount()) show.Transports().btnStopAllClick();
        Change(
            QStringLiteral("Delete cues %1 to %2").arg(first + 1).arg(last + 1),
            [&](auto r) { return DeleteGroup(std::move(r), first, last); }, first - 1);
        return;
    }
    // Without a painted group of two or more rows the current cue is deleted; `line` is its
    // 1-based number, so line - 2 selects the row before it.
    const int line = show.CurrentRow() + 1;
    const MsgButton answer =
        op.MessageDlg({QStringLiteral("Deleting a Cue"), QStringLiteral("Delete Cue #%1?").arg(line),
                       MsgKind::Confirmation, mbYes | mbNo, mbNo});
    if (answer != mbYes) return;
    show.State().CueDeleted = true;
    // With no cue left no selection follows the list read to stop what still plays.
    if (show.RowCount() == 1) show.Transports().btnStopAllClick();
    Change(
        QStringLiteral("Delete cue %1").arg(line), [&](auto r) { return DeleteCue(std::move(r), line); },
        line - 2);
}

void ListCommands::Copy(int first, int last) {
    CueList& cues = show_.Cues();
    try {
        // The records are read before the clipboard is cleared, so a failed read keeps the earlier
        // copy.
        const std::vector<CueRecord> all = cues.File().ReadAll();
        clipboard_.clear();
        if (first >= 0 && last >= first) {
            // A group copies at most kGroupLimit (25) rows and stops at the file's end, so rows
            // 10..50 copy rows 10..34.
            for (int r = first; r <= last && r - first < kGroupLimit && r < static_cast<int>(all.size()); ++r)
                clipboard_.push_back(all[static_cast<std::size_t>(r)]);
        } else if (show_.Show().ValidRow(show_.Show().CurrentRow())) {
            clipboard_.push_back(all[static_cast<std::size_t>(show_.Show().CurrentRow())]);
        }
    } catch (const CueFileError& e) {
        Log(QStringLiteral("Copy not made: ") + QString::fromStdString(e.what()));
    }
}

void ListCommands::Paste() {
    if (clipboard_.empty()) {
        Log(QStringLiteral("Paste: nothing was copied"));
        return;
    }
    // The clip is copied before the change runs. The list is reread after kPasteWaitMs, and the
    // row after the current one is selected.
    const int row = show_.Show().CurrentRow();
    const std::vector<CueRecord> clip = clipboard_;
    Change(
        clip.size() == 1 ? QStringLiteral("Paste 1 cue") : QStringLiteral("Paste %1 cues").arg(clip.size()),
        [&](auto r) { return PasteAfter(std::move(r), row, clip); }, row + 1, kPasteWaitMs);
}

void ListCommands::Renumber(int step) {
    Change(
        QStringLiteral("Renumber cue calls by %1").arg(step),
        [&](auto r) { return nv::Renumber(std::move(r), step); }, show_.Show().CurrentRow());
    // The step is kept as the auto-increment value.
    show_.Options().autoIncVal = step;
}

void ListCommands::Undo() {
    if (!edits_.CanUndo()) return;
    // The step's text is taken before undoing, so the log and the error name the step being
    // undone.
    const QString what = edits_.UndoText();
    QString error;
    if (!edits_.Undo(&error)) {
        show_.Operator().ShowError(QStringLiteral("Could not Undo"), what + QStringLiteral(":\n\r") + error);
        return;
    }
    Log(QStringLiteral("Undone: ") + what);
    Reread(show_.Show().CurrentRow());
}

void ListCommands::Redo() {
    if (!edits_.CanRedo()) return;
    const QString what = edits_.RedoText();
    QString error;
    if (!edits_.Redo(&error)) {
        show_.Operator().ShowError(QStringLiteral("Could not Redo"), what + QStringLiteral(":\n\r") + error);
        return;
    }
    Log(QStringLiteral("Redone: ") + what);
    Reread(show_.Show().CurrentRow());
}

void ListCommands::Record(const QString& what, const std::vector<CueRecord>& before,
                          const std::vector<CueRecord>& after) {
    edits_.Record(what, before, after);
}

}  // namespace nv
