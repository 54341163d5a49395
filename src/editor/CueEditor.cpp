/*
 * Keeps the editor's flags in state_ and works on the form the show owns, since Form returns the
 * show's own editor fields. OpenForEdit and OpenForNew reset state_ and set the show's EditActive
 * flag. The file-field checks, the save and the moves are handed to EditorChecks, EditorSave and
 * EditorMoves, each built over this editor for one call. Exit asks its questions and ends in
 * Leave, which reads the cue file again and prepares the cue that was being worked on.
 */
#include "editor/CueEditor.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>

#include "cuelist/CueBackup.h"
#include "cuelist/CueKind.h"
#include "cuelist/CueList.h"
#include "editor/EditorChecks.h"
#include "editor/EditorMoves.h"
#include "editor/EditorSave.h"
#include "show/ShowControl.h"
#include "show/Transport.h"
#include "support/Colors.h"
#include "support/Conversions.h"
#include "support/Delay.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {
// The kinds the type list can show. KindCode searches only these, so a kind missing here reads as
// no kind.
const QString kKinds[] = {Kind::Sound,          Kind::Dmx,        Kind::Video,
                          Kind::SecondaryVideo, Kind::MidiOutput, Kind::Lighting,
                          Kind::NetworkVideo,   Kind::Osc,        Kind::Mixer};
}  // namespace

CueEditor::CueEditor(ShowControl& show, CueBackups& backups, OperatorPort& op)
    : show_(show), backups_(backups), op_(op) {}

CueEditorFields& CueEditor::Form() {
    return show_.Editor();
}

QString CueEditor::Caption() const {
    switch (state_.mode) {
        case EditorMode::Add:
            return QStringLiteral("Adding a new Cue");
        case EditorMode::Insert:
            return QStringLiteral("Inserting a new Cue");
        default:
            return QStringLiteral("Edit an existing Cue");
    }
}

QString CueEditor::KindCode() const {
    // Reverse lookup: the first kind whose caption equals the list's text. An unknown caption
    // gives empty.
    const QString& caption = show_.Editor().TypeComboBox;
    if (caption.isEmpty()) return {};
    for (const QString& k : kKinds)
        if (KindCaption(k) == caption) return k;
    return {};
}

void CueEditor::SetKind(const QString& kind) {
    Form().TypeComboBox = KindCaption(kind);
    ShowState& s = show_.State();
    s.CurrentKind = kind;
    // A kind whose code reads as a number above 2 clears the control flag; "2" (Sound) keeps it.
    if (StrToIntSafe(kind) > 2) s.ControlCue = false;
    s.VideoCue = IsVideoKind(kind);
    Modified();
}

bool CueEditor::OpenForEdit() {
    // The show's flag is set before the check below, so a refusal also leaves it set.
    show_.State().EditActive = true;
    // An empty description field counts as no cue loaded.
    if (Form().Edit1.isEmpty() || !show_.ValidRow(show_.CurrentRow())) {
        op_.ShowError(QStringLiteral("No cue selected"),
                      QStringLiteral("Please click on a cue line to be edited."));
        return false;
    }
    state_ = EditorState{};
    state_.mode = EditorMode::Edit;
    // Cuenum is 1-based: row 0 is cue 1.
    state_.Cuenum = show_.CurrentRow() + 1;
    state_.SpeakerMask = StrToIntSafe(Form().Speakers);
    state_.Vamped = show_.Cell(CueCol::LoopMode, show_.CurrentRow()) == QLatin1String("2");
    state_.actionEnabled = show_.State().ControlCue;
    // Each set vport b sets bit b: ports 0 and 2 give mask 5.
    for (int b = 0; b < 4; ++b)
        if (Form().vport[static_cast<std::size_t>(b)]) state_.NetPortMask |= 1 << b;
    // Only the part before the first ';' is the path. FolderEntered is set when that path, taken
    // relative to the cue file's folder, names a directory.
    const QString path = Form().Edit2.section(QLatin1Char(';'), 0, 0);
    state_.FolderEntered =
        !path.isEmpty() && QFileInfo(QFileInfo(show_.Cues().CueFileName).dir(), path).isDir();
    state_.EditActive = true;
    if (LogLevel() > 1) Log(QStringLiteral("EditActive set true"));
    return true;
}

void CueEditor::OpenForNew(EditorMode mode, const NewCueDefaults& d) {
    show_.State().EditActive = true;
    CueEditorFields& f = Form();
    // The form is reset before the presets, so nothing of the previously selected cue stays in it.
    f = CueEditorFields{};
    // Only Add takes the cue call; Insert leaves it empty.
    f.Edit3 = mode == EditorMode::Add ? d.call : QString();
    f.Edit1 = d.description;
    f.Edit2 = d.file;
    f.StartLeft = f.StartRight = f.EndLeft = f.EndRight = d.cueVolume;
    f.slinked = f.elinked = true;
    f.MixTime = QStringLiteral("0");
    f.fadetime = QString::number(d.fadeDur);
    f.Reverb1 = -20;
    f.Reverb2 = 0;
    f.Xvpos = f.Yvpos = QStringLiteral("0");
    f.Xvsize = f.Yvsize = QStringLiteral("100");
    f.vspeed = 0;
    f.temponew = 0;
    f.autoadv = d.advance;
    // An empty cue type falls back to Sound, and so does a type that has no caption.
    f.TypeComboBox = KindCaption(d.cueType.isEmpty() ? Kind::Sound : d.cueType);
    if (f.TypeComboBox.isEmpty()) f.TypeComboBox = KindCaption(Kind::Sound);
    f.cuekey = QStringLiteral("0");
    f.cueaction = QStringLiteral("0");
    // The device setting is 1-based and cardpick is 0-based: device 1 gives 0, and 0 or less is
    // clamped to 0.
    f.cardpick = std::max(0, d.device - 1);
    f.TriggerPlay = true;
    f.Speakers = QString::number(d.speakers);
    f.MonoSwitch = true;
    if (show_.Options().darkBlack) {
        // Under the Black list scheme a cue reads cream on black.
        f.textColour = 0xFFFBF0;
        f.backColour = 0x000000;
    } else {
        f.textColour = TColorToRgb(d.textColor);
        f.backColour = TColorToRgb(d.bgndColor);
    }
    state_ = EditorState{};
    state_.mode = mode;
    state_.NewCue = mode == EditorMode::Add;
    state_.SpeakerMask = d.speakers;
    const int rows = show_.RowCount();
    // Add places the cue after the last row. Insert takes the selected row's place: row 4 gives
    // cue 5, and no selection (a negative row) gives cue 1.
    state_.Cuenum = mode == EditorMode::Add ? rows + 1 : std::max(0, show_.CurrentRow()) + 1;
    // Read after TypeComboBox is set, so the show's kind follows the preset type.
    show_.State().CurrentKind = KindCode();
    show_.State().ControlCue = false;
    show_.State().VideoCue = IsVideoKind(show_.State().CurrentKind);
    state_.EditActive = true;
}

bool CueEditor::Edit2Test() {
    return EditorChecks(*this).Edit2Test();
}

void CueEditor::Edit2ExitTest() {
    EditorChecks(*this).Edit2ExitTest();
}

bool CueEditor::SaveClicked() {
    return EditorSave(*this).SaveClicked();
}

void CueEditor::CuenumTyped(int position) {
    state_.Cuenum = position;
    state_.MovePending = true;
    state_.CuenumHint = QStringLiteral("Cue will move to this position when an arrow is clicked.");
    // Save stays off until an arrow runs the move.
    state_.SaveEnabled = false;
}

void CueEditor::CueUpClick() {
    EditorMoves(*this).Move(false);
}

void CueEditor::CueDnClick() {
    EditorMoves(*this).Move(true);
}

bool CueEditor::CloneClick() {
    return EditorMoves(*this).Clone();
}

bool CueEditor::DeleteClick() {
    return EditorMoves(*this).Delete();
}

bool CueEditor::ActionChosen() {
    CueEditorFields& f = Form();
    Modified();
    const int action = StrToIntSafe(f.cueaction);
    const bool number = IsNumber(f.Edit2);
    const QString kind = KindCode();
    // The kinds that play media: sound, video and secondary video.
    const bool playing = kind == Kind::Sound || kind == Kind::Video || kind == Kind::SecondaryVideo;
    // Shows the error and moves the focus to the file field, but does not stop: the action stays
    // chosen and true is returned.
    const auto conflict = [&](const QString& text) {
        op_.ShowError(QStringLiteral("File Name conflict"), text);
        state_.focus = EditorField::Edit2;
    };
    // The action list's codes; any other code needs no check.
    enum { kPause = 1, kFadeOut = 3, kWaitForEnd = 5, kEndVamp = 6, kFadeToPause = 7 };
    switch (action) {
        case kWaitForEnd:
            if (!number) conflict(QStringLiteral("Wait for End only works with a Cue #."));
            // A non-playing kind cannot wait: the result is false with CloseAllowed set, so the
            // dialog closes without saving.
            if (!playing) {
                op_.ShowError(QStringLiteral("Cue type conflict"),
                              QStringLiteral("Only Sound or Video cues can wait."));
                state_.CloseAllowed = true;
                return false;
            }
            break;
        case kPause:
            if (!number) conflict(QStringLiteral("Pause only works with a Cue #."));
            break;
        case kFadeToPause:
            if (!playing) {
                op_.ShowError(QStringLiteral("Cue type problem"),
                              QStringLiteral("Fade to Pause only works for Sound and Video cues."));
                // The choice is changed to Pause, and break skips the Fade check below.
                f.cueaction = QString::number(kPause);
                state_.focus = EditorField::TypeList;
                break;
            }
            // Playing kinds go on to Fade's file-field check.
            [[fallthrough]];
        case kFadeOut:
            if (!number) conflict(QStringLiteral("Fade only works with a Cue #."));
            break;
        case kEndVamp:
            if (!number) conflict(QStringLiteral("End Vamp only works with a Cue #."));
            break;
        default:
            break;
    }
    return true;
}

void CueEditor::AdvanceChosen() {
    CueEditorFields& f = Form();
    Modified();
    const QString kind = KindCode();
    enum { kAtEnd = 1, kAtStart = 2 };
    // Advance at End on a video with no positive fade time only warns; the choice stays.
    if (f.autoadv == kAtEnd && IsVideoKind(kind) && StrToIntSafe(f.MixTime) <= 0) {
        op_.MessageDlg({QStringLiteral("Fade Time needed?"),
                        QStringLiteral("A Fade Time of 0 is an immediate switch."), MsgKind::Warning, mbOK,
                        mbOK});
        state_.focus = EditorField::MixTime;
    }
    // The kinds that run over time. A Sound cue whose file field is "0", the delay form, does not.
    const bool lasts = (kind == Kind::Sound && f.Edit2.trimmed() != QLatin1String("0")) ||
                       kind == Kind::Video || kind == Kind::SecondaryVideo || kind == Kind::Lighting ||
                       kind == Kind::NetworkVideo;
    // Advance at Start is only kept for a cue that lasts; any other cue is switched to Advance at
    // End.
    if (f.autoadv == kAtStart && !lasts) {
        f.autoadv = kAtEnd;
        op_.MessageDlg({QStringLiteral("Advance at End is set"),
                        QStringLiteral("Advance at Start is not needed."), MsgKind::Warning, mbOK, mbOK});
    }
}

bool CueEditor::Exit() {
    // Whatever the selected row plays is stopped, then there is a 50 ms wait before the questions.
    if (show_.ValidRow(show_.CurrentRow())) show_.Transports().StopPlay(show_.CurrentRow());
    Delay(50);
    if (state_.MovePending) {
        const MsgButton answer = op_.MessageDlg(
            {QStringLiteral("Unsaved Movement"),
             QStringLiteral("You entered a change to this cue's position. Would you like to move it before "
                            "Exiting?"),
             MsgKind::Confirmation, mbYes | mbNo, mbYes});
        // The typed position decides the direction, whichever arrow runs it.
        if (answer == mbYes) CueUpClick();
    }
    // Cleared whatever the answer, so No drops the typed position.
    state_.MovePending = false;
    state_.SaveAndStay = false;
    if (state_.CueModified || state_.TrimModified) {
        const MsgButton answer = op_.MessageDlg(
            {QStringLiteral("Unsaved Changes"),
             QStringLiteral("Changes were made to this cue. Would you like to Save them before Exiting?"),
             MsgKind::Confirmation, mbYes | mbNo, mbYes});
        // A refused save keeps the editor open.
        if (answer == mbYes && !SaveClicked()) return false;
    }
    CueList& cues = show_.Cues();
    // An open file with no cues: Yes keeps the editor open to add one, and No closes the file and
    // deletes it from disk.
    if (cues.File().IsOpen() && cues.File().Count() == 0) {
        const MsgButton answer = op_.MessageDlg(
            {QStringLiteral("Empty Cue list"),
             QStringLiteral("Without at least one cue, the file will not be created or saved. Add a cue?"),
             MsgKind::Confirmation, mbYes | mbNo, mbYes});
        if (answer == mbYes) return false;
        const QString path = cues.File().Path();
        cues.File().Close();
        QFile::remove(path);
        Log(QStringLiteral("Empty cue file deleted: ") + path);
    }
    Leave();
    return true;
}

void CueEditor::Leave() {
    CueList& cues = show_.Cues();
    state_.CloseAllowed = true;
    state_.CueModified = false;
    state_.EditActive = false;
    // Clearing the description means no cue is loaded, which OpenForEdit checks.
    Form().Edit1.clear();
    if (cues.File().IsOpen() && !cues.CueFileName.isEmpty()) {
        cues.ReadCues(cues.CueFileName);
        // The read released every cue's chain: the cue the editor worked on (the one a save just
        // wrote, or the one selected) is prepared again, so the next Play sounds it. The editor
        // still counts as open meanwhile: a cue set to play by itself does not start on leaving it.
        if (cues.CueFileReady && show_.RowCount() > 0)
            show_.SelectAndPrepare(std::clamp(show_.CurrentRow(), 0, show_.LastRow()));
    }
    show_.State().EditActive = false;
    if (LogLevel() > 1) Log(QStringLiteral("EditActive false at Close"));
}

}  // namespace nv
