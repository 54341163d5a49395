/*
 * Saves the editor's form as a cue record. SaveClicked runs the file field's full check, then a
 * chain of further checks, each of which stops the save through Fail. It then builds the record
 * with BuildEditorRecord and writes it into the open cue file, in place, appended or inserted,
 * optionally followed by a control cue for a new cue, and reports the records before and after to
 * onRecordsChanged. Afterwards it rereads the list, selects the saved row, warns about action cues
 * that point at it and backs the cue file up. Fail leaves CueUnplayable set on the show and the
 * field to focus in the editor state, which is what Test reads.
 */
#include "editor/EditorSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <vector>

#include "cuelist/CueBackup.h"
#include "cuelist/GeneratedSound.h"
#include "cuelist/CueFile.h"
#include "cuelist/CueKind.h"
#include "cuelist/CueList.h"
#include "editor/CueEditor.h"
#include "editor/EditorRecord.h"
#include "editor/ListEdits.h"
#include "show/FileKinds.h"
#include "show/ShowControl.h"
#include "support/Conversions.h"
#include "support/Log.h"
#include "support/OperatorPort.h"
#include "support/Win1252.h"

namespace nv {
namespace {
constexpr int kPathLength = 120;
// An extension, with its dot, counts as video when it appears in this string; the search is
// case-sensitive.
const QString kVideoExtensions =
    QStringLiteral(".mpg.avi.wmv.jpg.jpeg.jfif.bmp.png.gif.tif.mov.mp4.mpv.mkv.m4v.mpeg.vob.GIF.PNG");

QString Extension(const QString& path) {
    // Only the part after the last slash of either kind is examined, so a dot in a folder name is
    // not taken: "a.b/clip" has no extension.
    const QString name = path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool FitsWindows1252(const QString& text) {
    // The text makes a round trip through the ANSI conversion, and any character lost or changed
    // on the way makes the two texts differ.
    return FromAnsi(ToAnsi(text)) == text;
}
}  // namespace

bool EditorSave::Fail(const QString& title, const QString& text, int field) {
    editor_.Op().ShowError(title, text);
    // field is an EditorField value passed as an int; None asks for no particular field.
    editor_.State().focus = static_cast<EditorField>(field);
    editor_.Show().State().CueUnplayable = true;
    return false;
}

int EditorSave::SpeakerMask() const {
    const CueEditorFields& f = editor_.Form();
    const int loaded = editor_.State().SpeakerMask;
    // An empty Speakers field keeps the mask loaded with the cue and counts as all speakers.
    const int mask = f.Speakers.isEmpty() ? loaded : StrToIntSafe(f.Speakers);
    const bool all = mask == 15 || f.Speakers.isEmpty();
    // For a stereo stream, all speakers gives 15. Otherwise bit 1 is kept, and bits 2, 4 and 8 are
    // kept only when the output has more than two speakers; an empty result falls back to 1. For
    // example, mask 6 on a two-speaker output gives 0, so 1 is saved.
    if (editor_.currentStreamChannels() == 2) {
        if (all) return 15;
        const int speakers = editor_.outputSpeakers();
        int m = mask & 1;
        if (speakers > 2) m |= mask & (2 | 4 | 8);
        return m == 0 ? 1 : m;
    }
    // Other channel counts keep the mask of loading, a control cue's target or the matrix; all
    // speakers of a multichannel file means channel pair k to speaker pair k.
    return mask == 15 && editor_.currentStreamChannels() > 2 ? 0x8421 : mask;
}

bool EditorSave::SaveClicked() {
    ShowControl& show = editor_.Show();
    ShowState& s = show.State();
    CueEditorFields& f = editor_.Form();
    EditorState& st = editor_.State();
    CueList& cues = show.Cues();
    // Cleared first so that a flag left by an earlier refusal does not stop this save; the
    // refusals below set it again.
    s.CueUnplayable = false;
    if (!cues.File().IsOpen()) {
        Log(QStringLiteral("Cue not saved: no show is open"));
        editor_.Op().ShowError(QStringLiteral("Could not Save"), QStringLiteral("No cue file is open."));
        s.CueUnplayable = true;
        return false;
    }
    // n is the record count before this save. An append goes at n, and a failed write is cut back
    // to n.
    const int n = cues.File().Count();
    if (!editor_.Edit2Test()) return false;

    QString kind = editor_.KindCode();
    const bool video = IsVideoKind(kind);
    // A video's length is taken from the path before ';'. While it is still 0 or unknown, the
    // length text is "99999".
    if (video && st.VideoDuration == 0 && !IsNumber(f.Edit2))
        st.VideoDuration = editor_.mediaDuration(f.Edit2.section(QLatin1Char(';'), 0, 0));
    const QString durationText =
        st.VideoDuration > 0 ? QString::number(st.VideoDuration) : QStringLiteral("99999");

    // A plain file cue here means no control, video or folder cue, a kind code below 6, and not
    // DMX.
    const bool sound =
        !s.ControlCue && !s.VideoCue && !st.FolderEntered && StrToIntSafe(kind) < 6 && kind != Kind::Dmx;
    // Text holding ".com" and generated-sound text are not looked up as files. Other text is
    // resolved against the cue file's folder after backslashes become slashes.
    if (sound && !f.Edit2.contains(QLatin1String(".com")) && !IsGeneratedSoundText(f.Edit2)) {
        QString path = f.Edit2;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QFileInfo info(QFileInfo(cues.CueFileName).dir(), path);
        if (!info.isFile())
            return Fail(
                QStringLiteral("Missing File"),
                QStringLiteral("Unable to find the entered file. Please check your spelling or directories."),
                static_cast<int>(EditorField::Edit2));
    }
    if (f.TriggerTime) {
        const int t = StrToIntSafe(f.Stimecue);
        // A time line needs a playing cue. Cue t is row t - 1, and a file field that is a number
        // marks an action cue, so Stimecue 3 with row 2 holding "5" is refused.
        if (t > 0 && t - 1 <= show.LastRow() && IsNumber(show.Cell(CueCol::File, t - 1)))
            return Fail(QStringLiteral("Action cue selected"),
                        QStringLiteral("Sorry, but Time Line cues only work with Playing cues."),
                        static_cast<int>(EditorField::Stimecue));
    }
    // The stop time in seconds is multiplied by 10 to match the duration text in tenths; a 12.5 s
    // stop gives 125.
    const double length = IsVideo(f.Edit2) ? StrToFloatSafe(durationText) : StrToFloatSafe(f.Stoptime) * 10;
    if (f.autofade && StrToFloatSafe(f.fadetime) > length) {
        // The auto fade box is cleared before the refusal, so the form shows it off.
        f.autofade = false;
        return Fail(QStringLiteral("Autofade problem"),
                    QStringLiteral("Sorry, but the Autofade time is more than the time of the file."),
                    static_cast<int>(EditorField::fadetime));
    }
    // Time line cue 0 means a clock time, so the spot needs the colon of hh:mm.
    if (f.TriggerTime && f.Stimecue.trimmed() == QLatin1String("0") &&
        !f.Stimespot.contains(QLatin1Char(':')))
        return Fail(QStringLiteral("Clock time problem"),
                    QStringLiteral("The format for clock time is hh:mm over 24 hours"),
                    static_cast<int>(EditorField::Stimespot));
    const bool stopTimeShown = IsSound(f.Edit2) || IsVideo(f.Edit2);
    if (stopTimeShown && !video && f.Stoptime.trimmed().isEmpty()) {
        // A new cue plays its file to the end: the stop time is the file's length.
        const long long tenths = editor_.mediaDuration(f.Edit2);
        // The tenths become seconds with two decimals, so 1234 tenths give "123.40".
        if (tenths > 0) f.Stoptime = QString::asprintf("%4.2f", tenths / 10.0).trimmed();
    }
    if (stopTimeShown && !video && sound) {
        // An empty file has no length at all: that, not its stop time, is what to tell.
        QString path = f.Edit2;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QFileInfo info(QFileInfo(cues.CueFileName).dir(), path);
        if (info.isFile() && info.size() == 0)
            return Fail(QStringLiteral("Empty File"),
                        QStringLiteral("The file \"%1\" is empty: it holds no sound to play.").arg(info.fileName()),
                        static_cast<int>(EditorField::Edit2));
    }
    // A stop time of 0 is refused for sound and video files unless the kind is a video kind, whose
    // times are carried in the file text.
    if (stopTimeShown && StrToFloatSafe(f.Stoptime) == 0 && !video)
        return Fail(QStringLiteral("Stop time is 0"), QStringLiteral("A Stoptime of 0 will not play."),
                    static_cast<int>(EditorField::Stoptime));
    // A cross fade needs the number of the cue to cross from. A zero mix time only warns, and the
    // save goes on.
    if (f.xfade && (f.xfadecue.trimmed().isEmpty() || f.xfadecue.trimmed() == QLatin1String("0")))
        return Fail(QStringLiteral("Cue # to fade missing"),
                    QStringLiteral("A Cue line # is needed to cross from."),
                    static_cast<int>(EditorField::xfadecue));
    if (f.xfade && StrToIntSafe(f.MixTime) == 0)
        editor_.Op().MessageDlg({QStringLiteral("Fade Time needed?"),
                                 QStringLiteral("A Fade Time of 0 will switch immediately."),
                                 MsgKind::Warning, mbOK, mbOK});
    if (f.Edit1.isEmpty() || f.Edit2.isEmpty())
        return Fail(QStringLiteral("Could not Save"),
                    QStringLiteral("You need both a Cue line and a File Name."),
                    static_cast<int>(EditorField::None));
    const QString ext = Extension(f.Edit2.section(QLatin1Char(';'), 0, 0));
    // A video extension on a sound or blank kind switches the type list to video first, so the
    // steps below treat the cue as video.
    if (!ext.isEmpty() && kVideoExtensions.contains(ext) && (kind == Kind::Sound || kind.isEmpty())) {
        editor_.SetKind(Kind::Video);
        kind = Kind::Video;
    }
    // A video path without times gets ";0," and the length, so "clip.mp4" with length 350 becomes
    // "clip.mp4;0,350".
    if (IsVideoKind(kind) && !f.Edit2.contains(QLatin1Char(';')) && !IsNumber(f.Edit2))
        f.Edit2 += QStringLiteral(";0,") + durationText;
    if (StrToIntSafe(f.cueaction) == 0 && IsVideoKind(kind) && f.EndLeft == 0)
        return Fail(QStringLiteral("Video brightness"),
                    QStringLiteral("Brightness setting of 0 cannot be seen."),
                    static_cast<int>(EditorField::None));
    // Edit2 is cut to 120 characters before the refusal, so the field already shows what would
    // fit.
    if (f.Edit2.size() > kPathLength) {
        f.Edit2 = f.Edit2.left(kPathLength);
        return Fail(QStringLiteral("Could not Save"),
                    QStringLiteral("Cue file path and name is too long (>120 letters). Please shorten it."),
                    static_cast<int>(EditorField::Edit2));
    }
    if (kind.isEmpty())
        return Fail(QStringLiteral("Could not Save"),
                    QStringLiteral("Please select a Cue Type. It can't be blank."),
                    static_cast<int>(EditorField::TypeList));
    // A record holds Windows-1252 text: a file name with a character it cannot hold would be saved
    // as another name.
    if (!FitsWindows1252(f.Edit2))
        return Fail(
            QStringLiteral("Could not Save"),
            QStringLiteral("The file name holds characters a cue file cannot store.\n\rPlease rename the "
                           "file or its folder."),
            static_cast<int>(EditorField::Edit2));

    // The mask goes into the editor state before the record is built, so the state keeps what is
    // saved.
    st.SpeakerMask = SpeakerMask();
    EditorRecordContext context;
    context.kind = kind;
    context.vamped = st.Vamped;
    context.speakerMask = st.SpeakerMask;
    context.netPortMask = st.NetPortMask;
    context.masterLevel = editor_.masterLevel();
    context.autoColor = editor_.Settings().autoColor;
    context.durationText = durationText;
    context.picture = IsPicture(f.Edit2.section(QLatin1Char(';'), 0, 0));
    const CueRecord record = BuildEditorRecord(f, context);
    // The form takes the record's video file text, with its start and stop times in it.
    if (IsVideoKind(kind)) f.Edit2 = record.file;

    int r = show.CurrentRow();
    std::vector<CueRecord> before;
    try {
        // The whole file is read before the change only when something listens for record changes.
        if (editor_.onRecordsChanged) before = cues.File().ReadAll();
        if (st.mode == EditorMode::Insert) {
            // For Insert, the row is clamped to 0..n and the record is pasted after row r - 1.
            r = std::clamp(show.CurrentRow(), 0, n);
            cues.File().RewriteAll(PasteAfter(cues.File().ReadAll(), r - 1, {record}));
        } else {
            if (st.mode == EditorMode::Add) r = n;
            // Edit writes over the selected row, and a row outside 0..n appends at n.
            if (r < 0 || r > n) r = n;
            cues.File().Write(r, record);
        }
        // A new cue's control cue goes right after it and points at the cue by its one-based
        // number. For example, a cue saved at row 4 gets a control cue with file "5" at row 5.
        if (st.NewCue && editor_.Settings().addControl) {
            CueRecord control = record;
            control.name = QStringLiteral("Control cue for #") + QString::number(r + 1);
            control.file = QString::number(r + 1);
            control.action = QStringLiteral("3");
            control.autoAdvance = QStringLiteral("1");
            if (st.mode == EditorMode::Insert) {
                cues.File().RewriteAll(PasteAfter(cues.File().ReadAll(), r, {control}));
            } else {
                cues.File().Write(r + 1, control);
            }
        }
    } catch (const CueFileError& e) {
        // An append cut short by a full disk leaves part of a record at the end: it goes again.
        try {
            // n records of kCueRecordSize bytes was the size before the save, so anything beyond
            // that is cut off. A failure while cutting is ignored so that the first error is the
            // one reported.
            if (cues.File().IsOpen() && cues.File().SizeInBytes() > qint64(n) * kCueRecordSize)
                cues.File().Truncate(n);
        } catch (const CueFileError&) {
        }
        Log(QStringLiteral("Cue not saved: ") + QString::fromStdString(e.what()));
        editor_.Op().ShowError(QStringLiteral("Could not Save"),
                               QStringLiteral("The cue could not be written to the cue file:\n\r") +
                                   QString::fromStdString(e.what()) +
                                   QStringLiteral("\n\rThe cue file keeps the cue as it was."));
        s.CueUnplayable = true;
        return false;
    }
    if (editor_.onRecordsChanged) {
        try {
            const QString what = st.mode == EditorMode::Add      ? QStringLiteral("Add cue %1")
                                 : st.mode == EditorMode::Insert ? QStringLiteral("Insert cue %1")
                                                                 : QStringLiteral("Edit cue %1");
            // An error reading the file after a successful write only skips the change report; the
            // record stays written.
            editor_.onRecordsChanged(what.arg(r + 1), before, cues.File().ReadAll());
        } catch (const CueFileError&) {
        }
    }
    if (kind == Kind::Osc || kind == Kind::Mixer) editor_.Recent().Add(kind, f.Edit2);
    st.NewCue = false;
    st.mode = EditorMode::Edit;
    st.Cuenum = r + 1;

    QCoreApplication::processEvents();
    cues.ReadCues(cues.CueFileName);
    st.CueModified = false;
    st.TrimModified = false;
    // The row is capped at the last row in case the reread list is shorter.
    if (cues.CueFileReady) show.SelectRow(std::min(r, show.LastRow()));
    if (editor_.onListReread) editor_.onListReread();
    Remind(r);
    editor_.Backups().dobackup(cues.CueFileName);
    return true;
}

// Scans from the saved row to the end for a cue whose numeric file field equals the saved cue's
// number, skipping MIDI output, lighting and mixer kinds, and warns once at the first match. For
// example, a cue saved at row 4 triggers the warning when a later row's file field is "5".
void EditorSave::Remind(int r) {
    if (!editor_.Settings().reminder) return;
    ShowControl& show = editor_.Show();
    for (int row = r; row <= show.LastRow(); ++row) {
        const QString kind = show.Cell(CueCol::Kind, row);
        if (kind == Kind::MidiOutput || kind == Kind::Lighting || kind == Kind::Mixer) continue;
        const QString file = show.Cell(CueCol::File, row);
        if (IsNumber(file) && file != QLatin1String("0") && static_cast<int>(StrToFloatSafe(file)) == r + 1) {
            editor_.Op().MessageDlg({QStringLiteral("Check other cues"),
                                     QStringLiteral("There are Action cues you may need to edit!"),
                                     MsgKind::Warning, mbOK, mbOK});
            return;
        }
    }
}

}  // namespace nv
