/*
 * Prepares the cue on the selected row. CueListClicked drives the work: ParseCue copies the row's
 * cells into ShowState, builds the audio chain and length when needed, sets the faders and fills
 * the editor. SelectVideo, SelectCommandOrControl or SelectSound then readies Play, may start the
 * cue by itself and may move the selection on at load, and Finish closes the selection. Moving the
 * selection re-enters CueListClicked for the new row, so the outer call checks CurrentRow after
 * each such step and stops once the row has changed.
 */
#include "show/CueDispatch.h"

#include <QDir>
#include <QTime>
#include <cmath>
#include <cstdlib>

#include "audio/CueChannels.h"
#include "cuelist/GeneratedSound.h"
#include "audio/OutputDevices.h"
#include "audio/PanVolume.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueKind.h"
#include "cuelist/CueList.h"
#include "cuelist/CuePath.h"
#include "cuelist/CueRow.h"
#include "cuelist/StatusPicture.h"
#include "show/EndProcedures.h"
#include "show/GoOperation.h"
#include "show/LevelFaders.h"
#include "show/RunTimer.h"
#include "show/ShowControl.h"
#include "show/Transport.h"
#include "support/Colors.h"
#include "support/Conversions.h"
#include "support/Delay.h"
#include "support/Fader.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

// Longest wait, in milliseconds, for a selection started by ClickCueList to finish.
constexpr int kClickWaitMs = 1000;

}  // namespace

void CueDispatch::ClickCueList() {
    CueListClicked();
    show_.WaitForSelection(kClickWaitMs);
    // The selection is marked done after the wait, even when the wait ran out first.
    show_.State().SelectionDone = true;
}

void CueDispatch::SetPlayCaption() {
    auto& panel = show_.Panel();
    const int row = show_.CurrentRow();
    // Mode 0 shows the row number, so row 4 gives "&Play\r\n#5"; any other mode shows the cue's
    // call key in upper case.
    if (show_.State().PlayCaptionMode == 0)
        panel.PlayCaption = QStringLiteral("&Play\r\n#") + QString::number(row + 1);
    else
        panel.PlayCaption = QStringLiteral("&Play\r\n") + CueCallKeyOf(show_.Cues().CueName(row)).toUpper();
}

bool CueDispatch::AutoPlayAllowed() const {
    const ShowState& s = show_.State();
    // Nothing starts by itself while Stop All is still restoring the selection.
    return s.AutoPlay && !s.EditActive && !s.StoppingAll &&
           show_.Cues().RunMode() != int(RunMode::BuildStatic) && !s.CueUnplayable;
}

void CueDispatch::CueListClicked() {
    CueList& cues = show_.Cues();
    ShowState& s = show_.State();
    ShowPanel& panel = show_.Panel();
    // Nothing happens for an empty grid or when column 2 of the first row is empty.
    if (cues.Grid().RowCount() == 0 || cues.Grid().Cell(2, 0).text.isEmpty()) return;
    const int row = show_.CurrentRow();
    if (!show_.ValidRow(row)) return;
    // SelectionDone stays false and the panel stays busy until this selection ends in one of the
    // branches below.
    s.SelectionDone = false;
    panel.Busy = true;
    panel.Changed();
    if (show_.Hooks().remoteNext) show_.Hooks().remoteNext(row);

    panel.CueLeft.clear();
    panel.CueTime.clear();
    if (s.StopAllOnNextSelect) {
        // The flag is cleared before Stop All runs, so it acts only once.
        s.StopAllOnNextSelect = false;
        show_.Transports().btnStopAllClick();
        // Stop All prepared the row without playing it; when that moved the selection on (an
        // advance at load), the row it moved to is the selection now.
        if (show_.CurrentRow() != row) return;
        // Stop All may have marked its own work done; this selection is still running.
        s.SelectionDone = false;
    }

    ParseCue(row);
    // PreparedRow records the row whose state ParseCue just filled in.
    s.PreparedRow = row;
    // A control cue that waits for a target that is not running moves the selection on from
    // inside the parse; that nested selection is the one that counts now.
    if (show_.CurrentRow() != row) return;

    // An unplayable cue ends the selection here without Finish, so no clock is armed for it.
    if (s.CueUnplayable) {
        show_.Op().ShowError(QStringLiteral("Cue content problem"),
                             QStringLiteral("Somehow this cue is unplayable. Please Edit it."));
        panel.Busy = false;
        panel.Changed();
        if (show_.Hooks().streamDeck) show_.Hooks().streamDeck();
        s.SelectionDone = true;
        return;
    }
    if (s.VideoCue) {
        SelectVideo(row);
        return;
    }
    // Command kinds and control cues share one path; any other cue is handled as a sound.
    if (s.ControlCue || IsCommandKind(s.CurrentKind))
        SelectCommandOrControl(row);
    else
        SelectSound(row);
    // Automatic play or an advance at load moved the selection on; that selection finished itself.
    if (show_.CurrentRow() != row) return;
    Finish();
}

void CueDispatch::SelectVideo(int row) {
    ShowState& s = show_.State();
    SetPlayCaption();
    show_.Panel().PlayEnabled = true;
    if (show_.Hooks().videoSelected) show_.Hooks().videoSelected(row);
    const ShowHooks& hooks = show_.Hooks();
    if (AutoPlayAllowed() && hooks.videoGo) {
        // A paused main or secondary player takes an automatic cue as its resume.
        if (s.CurrentKind != QLatin1String("8") && hooks.videoPlayerPaused && hooks.videoPlayerPaused(row) &&
            hooks.videoCommand)
            hooks.videoCommand(row, QStringLiteral("resume"));
        else
            show_.Go().PlayaFile(QStringLiteral("DVD auto"), false);
    }
    // An advance at load marks the row loaded and moves on without playing it, so Play Loaded can
    // start it later.
    if ((s.AdvanceMode == AdvanceMode::AtLoad || s.AdvanceMode == AdvanceMode::SecondAtLoad) &&
        !s.EditActive) {
        show_.Cues().Runtime().CueLoaded[static_cast<std::size_t>(row)] = true;
        show_.Runs().BumpRow(false);
    }
    ShowPanel& panel = show_.Panel();
    panel.Busy = false;
    panel.Changed();
    s.SelectionDone = true;
    if (show_.Hooks().streamDeck) show_.Hooks().streamDeck();
}

// Only readies Play and may start the cue automatically; the row is not used.
void CueDispatch::SelectCommandOrControl(int /*row*/) {
    SetPlayCaption();
    show_.Panel().PlayEnabled = true;
    show_.Panel().Changed();
    if (AutoPlayAllowed()) show_.Go().PlayaFile(QStringLiteral("Cue auto"), false);
}

bool CueDispatch::SelectSound(int row) {
    ShowState& s = show_.State();
    ShowPanel& panel = show_.Panel();
    CueList& cues = show_.Cues();
    const QString file = show_.Cell(CueCol::File, row);
    // Net streams and generated sounds have no file to check; any other file must resolve under
    // the cue folder.
    if (!file.contains(show_.Channels().NetStreamMarker) && !IsGeneratedSoundText(file) &&
        !CuePathResolver(cues.CueFolder).FileExists(file)) {
        // While editing, the error is shown only during a check run; Play is switched off in every
        // case.
        if (!s.EditActive || s.CheckRunning)
            show_.Op().ShowError(
                QStringLiteral("Missing Sound File"),
                QStringLiteral("Could not find the associated sound file. Please edit the Cue."));
        LogIfEnabled(QStringLiteral("Dir=") + QDir::currentPath());
        panel.PlayCaption = QStringLiteral("&Play");
        panel.PlayEnabled = false;
        panel.Changed();
        return false;
    }
    const auto i = static_cast<std::size_t>(row);
    // Kind "2" reloads its chain here unless ParseCue has just built it; a row that is already
    // playing keeps its chain unless it is a control cue.
    if (s.CurrentKind == QLatin1String("2") && (!show_.MixerPlaying(row) || s.ControlCue) && !chainFresh_)
        show_.Channels().LoadBass(file, row);
    // Cleared so that no later selection takes this chain as freshly built.
    chainFresh_ = false;
    SetPlayCaption();
    panel.PlayEnabled = true;

    auto& table = cues.Table();
    const audio::DWORD channel = cues.Runtime().CueStream[i];
    const float length = CueChannels::fixfilelength(channel);
    const QString stopText = table[CueCol::StopTime][row];
    const double stop = StrToFloatSafe(stopText);
    // Without a chain there is no length to put in; the cue's own times stay as they are.
    if (length > 0 && (stopText == QLatin1String("0") || stopText == QLatin1String("-1") || stop > length)) {
        table[CueCol::StopTime][row] = QString::asprintf("%4.2f", static_cast<double>(length));
        s.StopSeconds = length;
        cues.Runtime().CueLength[i] =
            static_cast<float>(length - StrToFloatSafe(table[CueCol::StartTime][row]));
    }
    show_.Editor().starttime = table[CueCol::StartTime][row];
    show_.Editor().Stoptime = table[CueCol::StopTime][row];
    // Whole seconds from start to stop, truncated: stop 83.46 and start 10.5 give 72.
    const int seconds = static_cast<int>(std::trunc(StrToFloatSafe(table[CueCol::StopTime][row]) -
                                                    StrToFloatSafe(table[CueCol::StartTime][row])));
    panel.CueTime = MinutesSecondsText(seconds);
    show_.SetGridText(4, row, panel.CueTime);
    s.PlayingRow = row;
    panel.Changed();

    if (AutoPlayAllowed()) show_.Go().PlayaFile(QStringLiteral("Norm auto"), false);
    // Only AtLoad counts here, while SelectVideo also takes SecondAtLoad; the row check skips the
    // advance when automatic play has already moved the selection.
    if (s.AdvanceMode == AdvanceMode::AtLoad && !s.EditActive && show_.CurrentRow() == row) {
        cues.Runtime().CueLoaded[i] = true;
        show_.Runs().BumpRow(false);
    }
    return true;
}

void CueDispatch::Finish() {
    ShowState& s = show_.State();
    ShowPanel& panel = show_.Panel();
    panel.Busy = false;
    panel.Changed();
    if (show_.Hooks().streamDeck) show_.Hooks().streamDeck();
    s.SelectionDone = true;
    // ParseCue arms the clock for a timeline cue that follows no other cue.
    if (s.ClockArmed) ArmClock();
}

void CueDispatch::ArmClock() {
    const int row = show_.CurrentRow();
    // The spot reads as hours:minutes, so "14:30" gives 870 minutes and "9" without a colon gives
    // 540; the current time is passed in the same minutes-since-midnight form.
    const QString spot = show_.Cell(CueCol::TimeLineSpot, row);
    show_.SetGridText(4, row, spot);
    const int colon = spot.indexOf(QLatin1Char(':'));
    const int h = StrToIntSafe(colon < 0 ? spot : spot.left(colon));
    const int m = colon < 0 ? 0 : StrToIntSafe(spot.mid(colon + 1));
    const QTime now = QTime::currentTime();
    show_.Runs().ArmClock(h * 60 + m, now.hour() * 60 + now.minute());
}

void CueDispatch::ParseCue(int Row) {
    ShowState& s = show_.State();
    CueList& cues = show_.Cues();
    if (!show_.ValidRow(Row)) return;
    auto& table = cues.Table();
    const auto i = static_cast<std::size_t>(Row);
    // The flags that describe the selected cue are reset first, so none carries over from the
    // previous row.
    s.CueUnplayable = false;
    s.VideoCue = false;
    s.ControlCue = false;
    s.ClockArmed = false;
    chainFresh_ = false;
    s.CurrentKind = table[CueCol::Kind][Row].trimmed();
    if (LogLevel() > 0)
        Log(QStringLiteral("Parsing Cue ") + QString::number(Row + 1) + QStringLiteral(", Bkgd= ") +
            s.CurrentKind);

    const QString file = table[CueCol::File][Row];
    if (IsVideoKind(s.CurrentKind)) {
        s.VideoCue = true;
        // The video link reads the cue's times and has the player open its file now.
        if (show_.Hooks().videoParse) show_.Hooks().videoParse(Row);
    } else {
        // A non-command cue whose File cell is a number is a control cue, and that number names
        // its target.
        s.ControlCue = !IsCommandKind(s.CurrentKind) && IsNumber(file);
    }
    // The command is checked now, so that Go only has to send it.
    const ShowHooks& hooks = show_.Hooks();
    if (s.CurrentKind == Kind::MidiOutput && hooks.midiParse)
        hooks.midiParse(file);
    else if (s.CurrentKind == Kind::Mixer && hooks.mixerParse)
        hooks.mixerParse(file);
    else if (s.CurrentKind == Kind::Lighting && hooks.lightingSelected && !s.EditActive)
        hooks.lightingSelected(Row);
    // The target is the number less one, truncated: "12" gives row 11 and "3.7" gives row 2; any
    // other cue gets -1.
    s.ControlTarget = s.ControlCue ? static_cast<int>(StrToFloatSafe(file)) - 1 : -1;

    const int autoFade = StrToIntSafe(table[CueCol::AutoFade][Row]);
    if (!s.VideoCue) {
        // The sign of AutoFade switches automatic fading on or off and its size is in tenths:
        // "-30" gives 3000 ms with auto fade on. Video cues keep the previous values.
        s.FadeTimeMs = std::abs(autoFade) * 100;
        s.AutoFadeOn = autoFade < 0;
    }

    LoadFaders(Row);

    // LoopMode "1" loops and "2" vamps; Action "5" sets the wait-for-end mark and "6" the end-vamp
    // mark.
    s.LoopCue = table[CueCol::LoopMode][Row] == QLatin1String("1");
    s.VampCue = table[CueCol::LoopMode][Row] == QLatin1String("2");
    s.WaitForEndMark = table[CueCol::Action][Row] == QLatin1String("5");
    s.EndVampMark = table[CueCol::Action][Row] == QLatin1String("6");
    s.AdvanceMode = StrToIntSafe(table[CueCol::AutoAdvance][Row]);
    s.ActionCode = StrToIntSafe(table[CueCol::Action][Row]);
    s.AutoPlay = table[CueCol::AutoPlay][Row] == QLatin1String("1");
    show_.Panel().LoopIndicator = s.LoopCue;

    s.SelectedMixTenths = StrToIntSafe(table[CueCol::MixTime][Row]);
    s.ActionFadeTenths = StrToIntSafe(table[CueCol::OutTime][Row]);

    s.StopSeconds = StrToFloatSafe(table[CueCol::StopTime][Row]);
    bool deviceSelected = false;
    // A cue with no stop time, a kind number below 3, and that is neither control nor video has
    // its chain built now to learn its length.
    if (s.StopSeconds == 0 && StrToIntSafe(s.CurrentKind) < 3 && !s.ControlCue && !s.VideoCue) {
        // The chain is built on the cue's own device, so that device is made current first.
        show_.Devices().SelectCueDevice(table[CueCol::Device][Row]);
        deviceSelected = true;
        show_.Channels().LoadBass(file, Row);
        const float length = CueChannels::fixfilelength(cues.Runtime().CueStream[i]);
        if (length > 0) {
            s.StopSeconds = length;
            table[CueCol::StopTime][Row] = QString::asprintf("%4.2f", static_cast<double>(length));
            cues.Runtime().CueLength[i] =
                static_cast<float>(length - StrToFloatSafe(table[CueCol::StartTime][Row]));
        }
        // A non-zero stream marks the chain as built, so SelectSound does not load it again.
        chainFresh_ = cues.Runtime().CueStream[i] != 0;
    }
    s.StartSeconds = StrToFloatSafe(table[CueCol::StartTime][Row]);

    // When the target is running, a wait-for-end control cue gets a position sync at the target's
    // stop time, kept in this cue's own sync slot. Otherwise the list moves on at once and the
    // rest of the parse is skipped, unless Stop All is in progress.
    if (s.ControlCue && s.ActionCode == CueAction::WaitForEnd && !s.EditActive) {
        const int t = s.ControlTarget;
        if (show_.ValidRow(t) && cues.Runtime().CueRunning[static_cast<std::size_t>(t)]) {
            const audio::DWORD ch = cues.Runtime().CueStream[static_cast<std::size_t>(t)];
            const double stop = StrToFloatSafe(table[CueCol::StopTime][t]);
            cues.Runtime().CueSync[i] =
                show_.Ends().SetCueEndSync(ch, audio::SYNC_POS, audio::ChannelSeconds2Bytes(ch, stop));
        } else if (!s.StoppingAll) {
            show_.Runs().BumpRow(true);
            return;
        }
    }

    const int mix = StrToIntSafe(table[CueCol::MixTime][Row]);
    // Mix times below 1 leave MixElapsed and MixTimeMs as the previous cue set them.
    s.MixActive = mix >= 1;
    if (s.MixActive) {
        s.MixElapsed = 2;
        s.MixTimeMs = mix * 100;
    }

    const bool timeLine = StrToIntSafe(table[CueCol::TimeLine][Row]) != 0;
    // A timeline cue either follows another cue (a TimeLineCue of "3" gives source row 2, at the
    // TimeLineSpot value) or, when its source is "0", waits for the wall clock through ArmClock.
    if (timeLine && table[CueCol::TimeLineCue][Row] != QLatin1String("0")) {
        s.TimelineSourceRow = StrToIntSafe(table[CueCol::TimeLineCue][Row]) - 1;
        s.TimelineSpot = StrToFloatSafe(table[CueCol::TimeLineSpot][Row]);
    } else if (timeLine) {
        s.ClockArmed = true;
    } else {
        s.TimelineSpot = 9999999;
    }

    // LoadingControls is true only while the editor, the device and the volume curve are being
    // loaded.
    s.LoadingControls = true;
    LoadEditor(Row);
    // The device is not selected a second time when the length probe above already chose it; video
    // kind "8" skips selection here, and kind "5" passes true.
    if ((!s.VideoCue || s.CurrentKind != QLatin1String("8")) && !deviceSelected)
        show_.Devices().SelectCueDevice(table[CueCol::Device][Row], s.CurrentKind == QLatin1String("5"));
    show_.Faders().ApplyVolumeCurve();
    show_.Editor().LineNumber = Row + 1;
    s.LoadingControls = false;
    if (LogLevel() > 1) Log(QStringLiteral("Cue parsed."));
}

void CueDispatch::LoadFaders(int Row) {
    ShowState& s = show_.State();
    LevelFaders& faders = show_.Faders();
    const auto& table = show_.Cues().Table();
    // FaderUpdating is true only while this method moves the faders.
    faders.FaderUpdating = true;
    float pan = 0;
    if (show_.MixerPlaying(Row)) {
        const audio::DWORD ch = show_.Cues().Runtime().CueStream[static_cast<std::size_t>(Row)];
        show_.Channels().CurrentChannel = ch;
        float p = 0;
        float v = 0;
        audio::ChannelGetAttribute(ch, audio::ATTRIB_PAN, &p);
        audio::ChannelGetAttribute(ch, audio::ATTRIB_VOL, &v);
        // A playing row shows its live levels. A right pan lowers the left fader, so v 0.8 and p
        // 0.2 give 60 and 80; a left pan lowers the right fader, so v 0.8 and p -0.3 give 80 and
        // 50.
        if (p > 0) {
            show_.Left().SetPosition(static_cast<int>(std::trunc((v - p) * 100)));
            show_.Right().SetPosition(static_cast<int>(std::trunc(v * 100)));
        } else {
            show_.Left().SetPosition(static_cast<int>(std::trunc(v * 100)));
            show_.Right().SetPosition(static_cast<int>(std::trunc((v + p) * 100)));
        }
        pan = p;
    } else if (show_.RunTimerT.Enabled()) {
        pan = CalcPanAndVolume(show_.Left().Position(), show_.Right().Position()).pan;
    } else {
        const int sl = StrToIntSafe(table[CueCol::StartLeft][Row]);
        const int sr = StrToIntSafe(table[CueCol::StartRight][Row]);
        show_.Left().SetPosition(sl);
        show_.Right().SetPosition(sr);
        // Start levels of 0 and 0, or any control cue, take the pan from the end levels instead.
        if ((sl == 0 && sr == 0) || s.ControlCue)
            pan = CalcPanAndVolume(StrToIntSafe(table[CueCol::EndLeft][Row]),
                                   StrToIntSafe(table[CueCol::EndRight][Row]))
                      .pan;
        else
            pan = CalcPanAndVolume(sl, sr).pan;
    }
    // The pan slider holds pan times 100, rounded, so -0.25 gives -25.
    show_.Pan().SetPosition(static_cast<int>(std::lround(pan * 100)));
    faders.FaderUpdating = false;
}

void CueDispatch::LoadEditor(int Row) {
    CueEditorFields& e = show_.Editor();
    const auto& t = show_.Cues().Table();
    auto cell = [&](int c) { return t[c][Row]; };
    const QString name = show_.Cues().CueName(Row);
    const int dash = name.indexOf(QLatin1Char('-'));
    // A dash within the first six characters splits a cue number from the name: "12A-Intro" gives
    // Edit3 "12A" and Edit1 "Intro"; a later dash leaves the whole name in Edit1.
    if (dash >= 0 && dash < 6) {
        e.Edit1 = name.mid(dash + 1);
        e.Edit3 = name.left(dash);
    } else {
        e.Edit1 = name;
        e.Edit3.clear();
    }
    e.Edit2 = cell(CueCol::File);
    e.StartLeft = StrToIntSafe(cell(CueCol::StartLeft));
    e.StartRight = StrToIntSafe(cell(CueCol::StartRight));
    e.StartLevelsEnabled = !show_.State().ControlCue;
    e.slinked = e.StartLeft == e.StartRight;
    e.EndLeft = StrToIntSafe(cell(CueCol::EndLeft));
    e.EndRight = StrToIntSafe(cell(CueCol::EndRight));
    e.elinked = e.EndLeft == e.EndRight;
    e.MixTime = cell(CueCol::MixTime);
    e.loop = cell(CueCol::LoopMode) == QLatin1String("1");
    e.xfade = cell(CueCol::CrossFade) == QLatin1String("1");
    e.xfadecue = e.xfade ? cell(CueCol::CrossFadeCue) : QString();
    for (int b = 0; b < 5; ++b)
        e.Eq[static_cast<std::size_t>(b)] = StrToIntSafe(cell(CueCol::Eq1 + b));
    e.Reverb1 = StrToIntSafe(cell(CueCol::Reverb1));
    e.Reverb2 = StrToIntSafe(cell(CueCol::Reverb2));
    const int autoFade = StrToIntSafe(cell(CueCol::AutoFade));
    // The editor shows the size and a checkbox for the sign: "-30" shows "30" with autofade
    // ticked.
    e.fadetime = QString::number(std::abs(autoFade));
    e.autofade = autoFade < 0;
    e.autofadeEnabled = !show_.State().LoopCue;
    e.OutTime = cell(CueCol::OutTime);
    e.Xvpos = cell(CueCol::VideoX);
    e.Yvpos = cell(CueCol::VideoY);
    e.Xvsize = cell(CueCol::VideoWidth);
    e.Yvsize = cell(CueCol::VideoHeight);
    e.maskcheck = cell(CueCol::Mask) == QLatin1String("1") || StrToIntSafe(cell(CueCol::Mask)) != 0;
    e.starttime = cell(CueCol::StartTime);
    e.Stoptime = cell(CueCol::StopTime);
    e.EndBlk = true;
    e.Endpict = false;
    // For a video cue, "clip.mp4;1.5,20" gives start "1.5" and stop "20" and ends on black.
    if (IsVideoKind(show_.State().CurrentKind) && e.Edit2.contains(QLatin1Char(';'))) {
        // "path;start,stop" ends on black; "path;start,stop,hold" holds the last image.
        const QString times = e.Edit2.section(QLatin1Char(';'), 1);
        e.starttime = times.section(QLatin1Char(','), 0, 0);
        const QString rest = times.section(QLatin1Char(','), 1);
        e.Endpict = rest.contains(QLatin1Char(','));
        e.EndBlk = !e.Endpict;
        e.Stoptime = e.Endpict ? rest.section(QLatin1Char(','), 1) : rest;
    }
    e.vspeed = StrToIntSafe(cell(CueCol::Speed));
    e.temponew = e.vspeed;
    e.temponow = QString::number(e.vspeed) + QLatin1Char('%');
    e.autoplay = cell(CueCol::AutoPlay) == QLatin1String("1");
    const bool timeLine = StrToIntSafe(cell(CueCol::TimeLine)) != 0;
    e.TriggerPlay = !e.autoplay;
    e.TriggerTime = !e.autoplay && timeLine;
    if (!e.autoplay && timeLine) {
        e.Stimecue = cell(CueCol::TimeLineCue);
        // When following a cue, the spot is shown with two decimals (12.5 gives "12.50"); a clock
        // spot is shown as typed.
        e.Stimespot = cell(CueCol::TimeLineCue) != QLatin1String("0")
                          ? QString::asprintf("%7.2f", StrToFloatSafe(cell(CueCol::TimeLineSpot))).trimmed()
                          : cell(CueCol::TimeLineSpot);
    } else {
        e.Stimecue.clear();
        e.Stimespot.clear();
    }
    const int adv = StrToIntSafe(cell(CueCol::AutoAdvance));
    // Advance values of 6 and up are shown 6 lower, so 7 shows as 1.
    e.autoadv = adv >= 6 ? adv - 6 : adv;
    const QString tc = cell(CueCol::TextColor);
    const QString bc = cell(CueCol::BackColor);
    e.textColour.reset();
    e.backColour.reset();
    if (!tc.isEmpty()) e.textColour = TColorToRgb(StrToIntSafe(tc));
    if (!bc.isEmpty()) e.backColour = TColorToRgb(StrToIntSafe(bc));
    // With the dark option on and neither colour set, the row gets a black background and a
    // near-white text colour.
    if (show_.Options().darkBlack && bc.isEmpty() && tc.isEmpty()) {
        e.backColour = 0x000000;
        e.textColour = 0xFFFBF0;
    }
    // An empty Stereo cell counts as the switch being on.
    e.MonoSwitch = cell(CueCol::Stereo) == QLatin1String("1") || cell(CueCol::Stereo).isEmpty();
    const QString caption = KindCaption(show_.State().CurrentKind);
    e.TypeComboBox = caption.isEmpty() ? KindCaption(Kind::Sound) : caption;
    const int ports = StrToIntSafe(cell(CueCol::NetPorts));
    // Only kind "8" ticks port boxes; bit b of NetPorts drives port b, so 5 ticks ports 0 and 2.
    for (int b = 0; b < 4; ++b)
        e.vport[static_cast<std::size_t>(b)] =
            show_.State().CurrentKind == QLatin1String("8") && (ports >> b & 1);
    e.Speakers = cell(CueCol::Speakers);
    e.cuekey = cell(CueCol::HotKey);
    e.cueaction = cell(CueCol::Action);
    // Device numbers start at 1: "3" picks index 2, while "0" or an empty cell picks 0.
    e.cardpick = std::max(0, StrToIntSafe(cell(CueCol::Device)) - 1);
    e.videoControlsShown = show_.State().VideoCue;
}

}  // namespace nv
