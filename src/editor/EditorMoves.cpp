#include "editor/EditorMoves.h"

#include <cstdlib>

#include "cuelist/CueFile.h"
#include "cuelist/CueList.h"
#include "editor/CueEditor.h"
#include "editor/ListEdits.h"
#include "editor/ShowEdits.h"
#include "show/ShowControl.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

bool EditorMoves::Apply(int from, int to) {
    const QString what = QStringLiteral("Move cue %1 to %2").arg(from + 1).arg(to + 1);
    const CueEditor::RecordsChange change = [from, to](std::vector<CueRecord> r) {
        return MoveCue(std::move(r), from, to);
    };
    QString error;
    bool written = false;
    if (editor_.applyEdit) {
        written = editor_.applyEdit(what, change, &error);
    } else {
        ShowEdits edits(editor_.Show().Cues().File());
        written = edits.Apply(what, change, &error);
    }
    if (!written) {
        Log(what + QStringLiteral(" not made: ") + error);
        editor_.Op().ShowError(QStringLiteral("Could not Save"),
                               QStringLiteral("The cue file could not be changed:\n\r") + error +
                                   QStringLiteral("\n\rThe cue file is as it was."));
    }
    return written;
}

void EditorMoves::Move(bool down) {
    EditorState& st = editor_.State();
    if (st.MovingBusy) return;
    if (st.CueModified || st.TrimModified || st.mode != EditorMode::Edit) {
        editor_.Op().MessageDlg({QStringLiteral("Cannot be moved yet"),
                                 QStringLiteral("Please save your changes before moving a cue."),
                                 MsgKind::Warning, mbOK, mbOK});
        return;
    }
    ShowControl& show = editor_.Show();
    CueList& cues = show.Cues();
    const int row = show.CurrentRow();
    const bool typed = st.MovePending;
    const int t = st.Cuenum - 1;
    // A typed position moves the cue there whichever arrow was pressed.
    if (typed) down = row < t;
    st.MovingBusy = true;

    // From the cue's row to its new one: a typed position is the new row itself; an arrow moves
    // the cue one place from its own row.
    const int from = typed ? row : t;
    const int to = typed ? t : (down ? t + 1 : t - 1);
    const int last = show.LastRow();
    const bool movable = down ? (t < last || (t == last && typed)) : (t >= 1 || (t == 0 && typed));
    if (movable && show.ValidRow(from) && show.ValidRow(to) && Apply(from, to)) {
        cues.ReadCues(cues.CueFileName);
        // The selection follows the cue to its new place.
        if (cues.CueFileReady) show.SelectRow(to);
        st.Cuenum = to + 1;
        if (editor_.onListReread) editor_.onListReread();
    } else if (show.ValidRow(row)) {
        // Nothing moved (the first cue up, the last down, a position outside the list): the
        // field shows the cue's own number again.
        st.Cuenum = row + 1;
    }
    st.CuenumHint.clear();
    st.MovePending = false;
    st.SaveEnabled = false;
    st.MovingBusy = false;
    st.CloseAllowed = true;
}

bool EditorMoves::Clone() {
    EditorState& st = editor_.State();
    const int row = st.Cuenum - 2;
    if (row < 0) return false;
    CueRecord r;
    try {
        CueFile& file = editor_.Show().Cues().File();
        if (row >= file.Count()) return false;
        r = file.Read(row);
    } catch (const CueFileError& e) {
        Log(QStringLiteral("Same: the previous cue could not be read: ") + QString::fromStdString(e.what()));
        return false;
    }
    CueEditorFields& f = editor_.Form();
    const qsizetype dash = r.name.indexOf(QLatin1Char('-'));
    if (dash >= 0 && dash < 6) {
        f.Edit3 = r.name.left(dash);
        f.Edit1 = r.name.mid(dash + 1);
    } else {
        f.Edit3.clear();
        f.Edit1 = r.name;
    }
    f.Edit2 = r.file;
    f.StartLeft = r.startLeft;
    f.StartRight = r.startRight;
    f.EndLeft = r.endLeft;
    f.EndRight = r.endRight;
    f.slinked = f.StartLeft == f.StartRight;
    f.elinked = f.EndLeft == f.EndRight;
    f.MixTime = QString::number(r.mixTime);
    f.loop = r.loopMode == QLatin1String("1");
    for (std::size_t b = 0; b < f.Eq.size(); ++b)
        f.Eq[b] = r.eq[b];
    f.Reverb1 = r.reverb1;
    f.Reverb2 = r.reverb2;
    f.fadetime = QString::number(std::abs(r.autoFade));
    f.Xvpos = QString::number(r.videoX);
    f.Yvpos = QString::number(r.videoY);
    f.Xvsize = QString::number(r.videoWidth);
    f.Yvsize = QString::number(r.videoHeight);
    f.maskcheck = r.mask;
    const int advance = r.autoAdvance.toInt();
    f.autoadv = advance >= 6 ? advance - 6 : advance;
    f.autoplay = r.autoPlay == QLatin1String("1");
    f.Speakers = QString::number(r.speakers);
    st.SpeakerMask = r.speakers;
    f.cuekey = QStringLiteral("0");
    st.CueModified = true;
    return true;
}

bool EditorMoves::Delete() {
    ShowControl& show = editor_.Show();
    EditorState& st = editor_.State();
    // A new cue is not in the show yet: the selected row is another cue.
    if (st.mode != EditorMode::Edit || !show.ValidRow(show.CurrentRow())) {
        Log(QStringLiteral("Delete in the cue editor: the cue is not in the show yet"));
        return false;
    }
    if (!editor_.deleteSelected) {
        Log(QStringLiteral("Delete in the cue editor is not connected to the list in this program"));
        return false;
    }
    show.State().CueDeleted = false;
    editor_.deleteSelected();
    if (!show.State().CueDeleted) return false;
    // The form held the deleted cue: nothing of it is saved over the cue selected now.
    st.CueModified = false;
    st.TrimModified = false;
    st.MovePending = false;
    return editor_.Exit();
}

}  // namespace nv
