/*
 * Runs the checks of the file field (Edit2) for each cue kind, working on a CueEditor's form and
 * the show's state. Edit2Test is the full check: it resets the show's ControlCue, VideoCue and
 * CueUnplayable flags and the focus, then chooses a check by kind. Sound and numeric control cues
 * go through SoundOrControl, which may take over levels from the target cue, turn a folder into a
 * playlist and strip the cue file's folder from the path. Edit2ExitTest is lighter and runs when
 * the field is left. Fail is the shared refusal: a message, a focus and an unplayable mark.
 */
#include "editor/EditorChecks.h"

#include <QDir>
#include <QFileInfo>

#include "cuelist/CueKind.h"
#include "cuelist/CueList.h"
#include "editor/CueEditor.h"
#include "editor/PlaylistFile.h"
#include "show/FileKinds.h"
#include "show/ShowControl.h"
#include "support/Conversions.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

// The folder part of a path as typed (either separator), upper-cased for a case-blind compare.
QString FolderOf(const QString& path) {
    // "C:\Show\a.wav" gives "C:/SHOW"; text with no separator gives empty.
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : p.left(slash).toUpper();
}

QString FileNameOf(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With no separator, lastIndexOf gives -1 and mid(0) keeps the whole text.
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

bool EditorChecks::Fail(const QString& title, const QString& text, int field) {
    editor_.Op().ShowError(title, text);
    // field holds an EditorField value passed as int.
    editor_.State().focus = static_cast<EditorField>(field);
    editor_.Show().State().CueUnplayable = true;
    return false;
}

bool EditorChecks::Edit2Test() {
    ShowControl& show = editor_.Show();
    ShowState& s = show.State();
    CueEditorFields& f = editor_.Form();
    // The flags are reset first, so nothing from an earlier check lingers when this one passes.
    s.ControlCue = false;
    s.VideoCue = false;
    s.CueUnplayable = false;
    editor_.State().focus = EditorField::None;
    const QString kind = editor_.KindCode();
    const QString& text = f.Edit2;
    const int edit2 = static_cast<int>(EditorField::Edit2);

    // Lighting cues are not checked.
    if (kind == Kind::Lighting) return true;
    if (kind == Kind::Osc) {
        // The text must begin with '/', and "/goto" needs a space: "/goto 5" passes, "/goto5"
        // fails.
        if (!text.startsWith(QLatin1Char('/')) ||
            (text.startsWith(QLatin1String("/goto")) && !text.contains(QLatin1Char(' '))))
            return Fail(
                QStringLiteral("OSC message error"),
                QStringLiteral("An OSC message must begin with a \"/\"\n\rand usually has a space before the "
                               "argument."),
                edit2);
        return true;
    }
    if (kind == Kind::MidiOutput) {
        const auto& parse = show.Hooks().midiParse;
        // Without a MIDI parser the text passes unchecked.
        if (!parse) {
            Log(QStringLiteral("Midi command not checked: this program has no MIDI output"));
            return true;
        }
        if (!parse(text)) {
            // The MIDI parser has told the operator what is wrong.
            editor_.State().focus = EditorField::Edit2;
            s.CueUnplayable = true;
            return false;
        }
        // The description is filled only when it is empty.
        if (f.Edit1.isEmpty()) f.Edit1 = QStringLiteral("Midi Control - ") + text;
        return true;
    }
    if (kind == Kind::Dmx) {
        // The text needs an '@' and no ';': "1@255,2@128" passes.
        if (!text.contains(QLatin1Char('@')) || text.contains(QLatin1Char(';')))
            return Fail(
                QStringLiteral("Bad DMX Command format"),
                QStringLiteral("Please use \"xx@yyy\" to indicate channel and level, comma between each."),
                edit2);
        return true;
    }
    if (kind == Kind::Mixer) {
        // Text that begins with '/' and holds " ," is taken as a command and skips the
        // channel-list check; with no hook any text passes.
        if (text.startsWith(QLatin1Char('/')) && text.contains(QLatin1String(" ,"))) return true;
        const auto& check = show.Hooks().mixerCheck;
        if (check && !check(text))
            return Fail(QStringLiteral("Bad Channel list or Command"),
                        QStringLiteral(
                            "Please enter the numbers of the active channels\n\reach separated by a comma or "
                            "\"None\". Otherwise\n\rcheck the Command syntax."),
                        edit2);
        return true;
    }
    if (IsVideoKind(kind)) {
        s.VideoCue = true;
        // A numeric field, a control of another cue, keeps its text.
        if (!IsNumber(text)) StripFolder();
        return true;
    }
    return SoundOrControl(text);
}

bool EditorChecks::SoundOrControl(const QString& text) {
    ShowControl& show = editor_.Show();
    ShowState& s = show.State();
    CueEditorFields& f = editor_.Form();
    // A number makes a control cue for that cue number; "3.0" is truncated to 3.
    if (IsNumber(text)) {
        const int n = static_cast<int>(StrToFloatSafe(text));
        // The target must not come after this cue: cue 4 controlling cue 5 is refused.
        if (editor_.State().Cuenum < n)
            return Fail(
                QStringLiteral("Bad Sequence"),
                QStringLiteral("You really cannot have a Volume cue prior\n\rto it's Sound File cue."),
                static_cast<int>(EditorField::Edit2));
        s.ControlCue = true;
        // Only a positive number takes over a target; 0 is the delay form.
        if (n > 0) TakeOverTarget(n);
    }
    // Control cues get no start levels, allow actions, lose their crossfade and autoplay when
    // looped. Other cues have their action reset to 0.
    f.StartLevelsEnabled = !s.ControlCue;
    editor_.State().actionEnabled = s.ControlCue;
    if (!s.ControlCue) {
        f.cueaction = QStringLiteral("0");
    } else {
        f.xfade = false;
        f.xfadecue.clear();
        if (f.loop) f.autoplay = true;
    }
    if (s.ControlCue) return true;

    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString cueFolder = QFileInfo(show.Cues().CueFileName).absolutePath();
    const QFileInfo info(QDir(cueFolder), path);
    // For a folder, Yes makes a playlist and points the field at it. On No, or if the playlist
    // fails, the field stays the folder, and StripFolder runs either way.
    if (!text.isEmpty() && info.isDir()) {
        const MsgButton answer = editor_.Op().MessageDlg(
            {QStringLiteral("No Sound file selected"),
             QStringLiteral("Did you want to have all the files in this directory play as a cue?"),
             MsgKind::Confirmation, mbYes | mbNo, mbYes});
        if (answer == mbYes && FolderToPlaylist(info.absoluteFilePath())) {
            f.Edit2 = info.absoluteFilePath() + QStringLiteral("/playlist.m3u");
        }
        StripFolder();
        return true;
    }
    // With MonoSwitch off and a two-channel stream, the switch is set on and the cue refused.
    if (!text.isEmpty() && !f.MonoSwitch && editor_.currentStreamChannels() == 2) {
        f.MonoSwitch = true;
        editor_.Op().ShowError(QStringLiteral("File/Speaker mismatch"),
                               QStringLiteral("You selected Mono output for a Stereo input."));
        s.CueUnplayable = true;
        return false;
    }
    StripFolder();
    return true;
}

void EditorChecks::TakeOverTarget(int n) {
    ShowControl& show = editor_.Show();
    CueEditorFields& f = editor_.Form();
    // Cue n is row n-1; an invalid row leaves the form as it is.
    const int target = n - 1;
    if (!show.ValidRow(target)) return;
    // The device column is 1-based and cardpick 0-based.
    f.cardpick = std::max(0, StrToIntSafe(show.Cell(CueCol::Device, target)) - 1);
    // The nearest earlier control cue on the same target set its levels last.
    int source = target;
    // Rows from just above this cue down to just after the target are searched. For cue 8
    // controlling cue 3, rows 6 to 3 are tried, and with no match the target row 2 is the source.
    const int from = editor_.State().Cuenum - 2;
    for (int r = std::min(from, show.LastRow()); r > target; --r) {
        if (IsNumber(show.Cell(CueCol::File, r)) &&
            static_cast<int>(StrToFloatSafe(show.Cell(CueCol::File, r))) == n) {
            source = r;
            break;
        }
    }
    // This cue's start levels take the source's end levels, and are linked when they are equal.
    const int left = StrToIntSafe(show.Cell(CueCol::EndLeft, source));
    const int right = StrToIntSafe(show.Cell(CueCol::EndRight, source));
    f.slinked = left == right;
    f.StartLeft = left;
    f.StartRight = right;
    f.starttime = show.Cell(CueCol::StartTime, source);
    f.Stoptime = show.Cell(CueCol::StopTime, source);
}

bool EditorChecks::FolderToPlaylist(const QString& folder) {
    const QString playlist = folder + QStringLiteral("/playlist.m3u");
    // Any old playlist is removed first, so the append starts from an empty file.
    QFile::remove(playlist);
    QString error;
    int lines = 0;
    if (AppendPlaylistOfFolder(folder, playlist, &lines, &error) && lines > 0) return true;
    // Success with no lines counts as failure, and the zero-line reason replaces any error text.
    if (lines == 0) error = QStringLiteral("no sound files in the folder");
    Log(QStringLiteral("Playlist of ") + folder + QStringLiteral(" not made: ") + error);
    editor_.Op().ShowError(QStringLiteral("List Creation Error"),
                           QStringLiteral("There was a problem creating the list. Please check the files."));
    return false;
}

void EditorChecks::StripFolder() {
    CueEditorFields& f = editor_.Form();
    // Both sides use '/' and upper case: cue file "/show/list.txt" and field "/SHOW/a.wav" give
    // "a.wav".
    const QString cueFolder = FolderOf(QDir::fromNativeSeparators(editor_.Show().Cues().CueFileName));
    if (!f.Edit2.isEmpty() && FolderOf(f.Edit2) == cueFolder) f.Edit2 = FileNameOf(f.Edit2);
    // An empty description takes the file name of the part before the first ';'.
    if (f.Edit1.isEmpty()) f.Edit1 = FileNameOf(f.Edit2.section(QLatin1Char(';'), 0, 0));
}

void EditorChecks::Edit2ExitTest() {
    ShowControl& show = editor_.Show();
    ShowState& s = show.State();
    CueEditorFields& f = editor_.Form();
    const QString kind = editor_.KindCode();
    const QString& text = f.Edit2;
    if (kind == Kind::Osc) {
        if (!text.startsWith(QLatin1Char('/')) ||
            (text.startsWith(QLatin1String("/goto")) && !text.contains(QLatin1Char(' '))))
            Fail(
                QStringLiteral("OSC message error"),
                QStringLiteral(
                    "An OSC message must begin with a \"/\"\n\rand usually has a space before the argument."),
                static_cast<int>(EditorField::Edit2));
        // The result of Fail is not used: leaving the field is not stopped.
        return;
    }
    // MIDI and DMX cues take no action: the action is reset and disabled.
    if (kind == Kind::MidiOutput || kind == Kind::Dmx) {
        f.cueaction = QStringLiteral("0");
        editor_.State().actionEnabled = false;
        return;
    }
    if (kind == Kind::Mixer) {
        const auto& check = show.Hooks().mixerCheck;
        if (!check || check(text)) {
            f.cueaction = QStringLiteral("0");
            editor_.State().actionEnabled = false;
        } else {
            Fail(QStringLiteral("Bad Channel list"),
                 QStringLiteral("Please enter the numbers of the active\n\rchannels each separated by a "
                                "comma or \"None\"."),
                 static_cast<int>(EditorField::Edit2));
        }
        return;
    }
    if (!IsNumber(text)) {
        if (IsVideoKind(kind))
            editor_.State().VideoDuration = editor_.mediaDuration(text.section(QLatin1Char(';'), 0, 0));
        return;
    }
    const int n = static_cast<int>(StrToFloatSafe(text));
    if (n == 0) {
        // A delay: it waits, then the next cue goes.
        editor_.SetKind(Kind::Sound);
        f.autoadv = 1;
        f.autoplay = true;
        f.cueaction = QStringLiteral("0");
        return;
    }
    // Network video with a number enables actions without becoming a control cue.
    if (kind == Kind::NetworkVideo) {
        editor_.State().actionEnabled = true;
        return;
    }
    s.ControlCue = true;
    // Only for an existing target row are its speakers, stereo and device copied; empty or "1" in
    // the stereo column sets MonoSwitch on.
    if (n >= 1 && n <= show.LastRow() + 1) {
        const int target = n - 1;
        editor_.State().SpeakerMask = StrToIntSafe(show.Cell(CueCol::Speakers, target));
        f.Speakers = show.Cell(CueCol::Speakers, target);
        const QString stereo = show.Cell(CueCol::Stereo, target);
        f.MonoSwitch = stereo.isEmpty() || stereo == QLatin1String("1");
        // The device is copied only when the target row has one.
        if (!show.Cell(CueCol::Device, target).isEmpty())
            f.cardpick = std::max(0, StrToIntSafe(show.Cell(CueCol::Device, target)) - 1);
    }
    editor_.State().actionEnabled = true;
    f.xfade = false;
    f.xfadecue.clear();
}

}  // namespace nv
