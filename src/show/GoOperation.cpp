/*
 * Turns an operator's or remote Play into the firing of the selected cue. GoWhenReady applies the
 * Go guard, waits for the selection and makes sure the row was prepared. PlayaFile then records
 * the last sound or video row and dispatches: command kinds go out through the hooks, video cues
 * go to the video hook, control cues go to ControlCues, and everything else is a sound cue.
 * SoundCue works on the runtime arrays CueStream, CueSync, CueMixer and CueRunning, indexed by
 * row. It attaches an end sync, starts the mix and an optional cross-fade, seeks and plays, and it
 * takes the sync off again on any failure.
 */
#include "show/GoOperation.h"

#include "audio/CueChannels.h"
#include "audio/PanVolume.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueKind.h"
#include "cuelist/CueList.h"
#include "cuelist/CuePath.h"
#include "show/CueDispatch.h"
#include "show/ControlCues.h"
#include "show/EndProcedures.h"
#include "show/Fades.h"
#include "show/FileKinds.h"
#include "show/RunTimer.h"
#include "show/ShowColours.h"
#include "show/ShowControl.h"
#include "support/Conversions.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {
// The mix itself runs at 100 ms per tenth. So a 30-tenth mix lasts 3000 ms, while the outgoing
// cross-fade cue fades over 3600 ms.
constexpr double kCrossFadeStretch = 120.0;  // ms per tenth: the outgoing cue fades a little longer
}

void GoOperation::btnPlayClick() {
    LogIfEnabled(QStringLiteral("Play click"));
    GoWhenReady(QStringLiteral("button"), true);
    if (show_.Hooks().focusList) show_.Hooks().focusList();
}

void GoOperation::CuelistDblClick() {
    // A double click is an operator's Play like the button: the Go guard covers it too.
    show_.Panel().Busy = false;
    show_.Panel().Changed();
    GoWhenReady(QStringLiteral("Dbl click"), true);
}

void GoOperation::GoWhenReady(const QString& trigger, bool bremote, int waitMs) {
    const int guard = show_.Options().goGuardMs;
    // Hot keys ("F key") bypass the guard. The clock restarts only on a press that passes, so
    // ignored presses do not extend the window. With a 300 ms guard and presses at 0, 200 and 350
    // ms, the second is ignored and the third fires.
    if (guard > 0 && trigger != QLatin1String("F key")) {
        if (lastPlay_.isValid() && lastPlay_.elapsed() < guard) {
            Log(QStringLiteral("Play (%1) ignored: within %2 ms of the Play before").arg(trigger).arg(guard));
            return;
        }
        lastPlay_.restart();
    }
    show_.WaitForSelection(waitMs);
    show_.State().SelectionDone = true;
    if (!PrepareSelected(trigger)) return;
    // CueUnplayable comes from preparing the row; when it is set, the Go ends here without firing.
    if (!show_.State().CueUnplayable) PlayaFile(trigger, bremote);
}

bool GoOperation::PrepareSelected(const QString& trigger) {
    ShowState& s = show_.State();
    const int row = show_.CurrentRow();
    // An invalid row also returns true, but PlayaFile then finds the row invalid and does nothing.
    if (!show_.ValidRow(row) || s.PreparedRow == row) return true;
    // The list was read again (a save, an undo, another show) or the row was chosen without being
    // prepared: firing now would act on the state of another cue, and a sound cue would have no
    // chain to start. The row is prepared first, as a click on it would.
    Log(QStringLiteral("Play (%1): cue %2 was not prepared; preparing it now").arg(trigger).arg(row + 1));
    show_.Dispatch().ClickCueList();
    // Preparing left the selection on this row, so it can be fired.
    if (show_.CurrentRow() == row) return true;
    // Preparing it moved the selection on (an advance at load): that cue is what it is now.
    Log(QStringLiteral("Play (%1): cue %2 moved the selection on when it was prepared").arg(trigger).arg(row + 1));
    return false;
}

void GoOperation::PlayaFile(const QString& trigger, bool bremote) {
    ShowState& s = show_.State();
    const int row = show_.CurrentRow();
    if (!show_.ValidRow(row)) return;
    if (LogLevel() > 0)
        Log(QStringLiteral("Playing ") + QString::number(row + 1) + QStringLiteral(" Action ") +
            show_.Cell(CueCol::Action, row) + QStringLiteral(" Adv ") + show_.Cell(CueCol::AutoAdvance, row) +
            QStringLiteral(" Trigger ") + trigger);
    // Only presses that carry bremote are echoed; the slow cue check passes false, so its plays
    // stay local.
    if (bremote && show_.Hooks().syncEcho) show_.Hooks().syncEcho(QStringLiteral("play"));

    s.SavedTopRow = show_.Panel().TopRow;
    // AdvanceMode is read here, once per Go. CommandKind and the start-advance check further down
    // both rely on it.
    s.AdvanceMode = StrToIntSafe(show_.Cell(CueCol::AutoAdvance, row));

    const QString file = show_.Cell(CueCol::File, row);
    // A ".m3u" playlist is not in the sound list, so it is recognised separately and also counts
    // as the last sound row.
    if (IsSound(file))
        s.LastSoundRow = row;
    else if (IsVideo(file))
        s.LastVideoRow = row;
    else if (CueFileExtension(file).toLower() == QLatin1String(".m3u"))
        s.LastSoundRow = row;

    const QString& kind = s.CurrentKind;
    // Command kinds are tested first, so a command cue is never treated as video, control or
    // sound.
    if (IsCommandKind(kind)) {
        CommandKind(row, kind);
    } else if (s.VideoCue) {
        if (show_.Hooks().videoGo) show_.Hooks().videoGo(row);
    } else if (s.ControlCue) {
        show_.Control().Fire(row);
    } else {
        SoundCue(row);
    }
}

void GoOperation::CommandKind(int row, const QString& kind) {
    ShowHooks& h = show_.Hooks();
    const QString command = show_.Cell(CueCol::File, row);
    // Advance starts from the cue's own advance mode. The DMX, lighting and mixer hooks can only
    // veto it, by returning false or by being absent. MIDI replaces it with whether the message
    // went out. OSC and unlisted kinds keep it as it is.
    bool advance = show_.State().AdvanceMode > 0;
    // A link this program does not have says so: a cue must never fire into nothing unnoticed.
    const auto missing = [](const char* what) {
        Log(QStringLiteral("Cue not sent: this program has no ") + QLatin1String(what));
    };
    if (kind == QLatin1String("3")) {
        if (h.dmxCue)
            advance = h.dmxCue(row) && advance;
        else
            missing("DMX output");
    } else if (kind == QLatin1String("6")) {
        // A MIDI cue moves the selection on whenever its message went out, and only then.
        advance = h.midiCue && h.midiCue(row);
        if (!h.midiCue) missing("MIDI output");
    } else if (kind == QLatin1String("7")) {
        if (h.lightingCue)
            advance = h.lightingCue(row) && advance;
        else
            missing("lighting program link");
    } else if (kind == QLatin1String("9")) {
        // OSC is given the File text itself rather than the row.
        if (h.oscCue) h.oscCue(command);
    } else if (kind == QLatin1String("10")) {
        // Without a mixer range nothing goes out and the selection stays.
        const bool sent = h.mixerCue && h.mixerCue(row);
        if (!h.mixerCue) missing("mixer link");
        advance = advance && sent;
    }
    if (advance) show_.Runs().BumpRow(true);
}

void GoOperation::SoundCue(int row) {
    ShowState& s = show_.State();
    CueList& cues = show_.Cues();
    auto& rt = cues.Runtime();
    const auto i = static_cast<std::size_t>(row);
    // A row the mixer already plays is not started twice.
    if (show_.MixerPlaying(row)) return;

    const audio::DWORD ch = rt.CueStream[i];
    // Without a stream nothing can sound, so the operator is told why instead.
    if (!ch) {
        NotSounding(row);
        return;
    }
    const double stopTime = StrToFloatSafe(show_.Cell(CueCol::StopTime, row));
    s.StopPosition = ch ? audio::ChannelSeconds2Bytes(ch, stopTime) : 0;

    // End syncs are attached only for kind "2", in this order. A playlist gets the playlist end
    // sync and is marked running at once. A loop or vamp cue gets a loop sync at StopPosition.
    // Otherwise, unless CD is active, a stop time before the file's length sets a position sync;
    // for example, a 200 s stop on a 180 s file sets a sync at the stream's end.
    if (s.CurrentKind == QLatin1String("2") && ch) {
        s.LastStartedRow = row;
        EndProcedures& ends = show_.Ends();
        if (show_.Channels().PlaylistActive) {
            rt.CueSync[i] = ends.SetPlaylistEndSync(ch);
            rt.CueRunning[i] = true;
        } else if (s.LoopCue || s.VampCue) {
            rt.CueSync[i] = ends.SetLoopSync(row, ch, s.StopPosition);
        } else if (!show_.Channels().CdActive) {
            if (stopTime < CueChannels::fixfilelength(ch))
                rt.CueSync[i] = ends.SetCueEndSync(ch, audio::SYNC_POS, s.StopPosition);
            else
                rt.CueSync[i] = ends.SetCueEndSync(ch, audio::SYNC_END, 0);
        }
    }

    // The mix starts the level follow, then slides pan and volume towards the End levels over
    // SelectedMixTenths × 100 ms. For example, 25 tenths gives 2500 ms.
    if (s.MixActive) {
        show_.Fading().StartFadeT();
        const PanAndVolume pv = CalcPanAndVolume(StrToIntSafe(show_.Cell(CueCol::EndLeft, row)),
                                                 StrToIntSafe(show_.Cell(CueCol::EndRight, row)));
        const auto ms = static_cast<audio::DWORD>(s.SelectedMixTenths * 100);
        audio::ChannelSlideAttribute(ch, audio::ATTRIB_PAN, pv.pan, ms);
        show_.Fading().Slides().Slide(ch, pv.volume, ms, false);
    }

    s.CrossFadeOn = show_.Cell(CueCol::CrossFade, row) == QLatin1String("1");
    if (s.CrossFadeOn) {
        // CrossFadeCue holds a 1-based cue number. Out-of-range numbers and the cue itself are
        // ignored.
        const int x = StrToIntSafe(show_.Cell(CueCol::CrossFadeCue, row)) - 1;
        if (x >= 0 && x <= show_.LastRow() && x != row) {
            const auto xi = static_cast<std::size_t>(x);
            // With a mix, the outgoing cue gets a fade-end sync and a slide to -1 over the
            // stretched time. Without one, it is stopped at once: its sync is removed, its mixer
            // is stopped, its runtime is cleared and it is coloured Ended.
            if (s.MixActive) {
                show_.Ends().SetFadeEndSync(rt.CueStream[xi]);
                show_.Fading().Slides().Slide(
                    rt.CueStream[xi], -1.0f,
                    static_cast<audio::DWORD>(s.SelectedMixTenths * kCrossFadeStretch), false);
            } else {
                audio::ChannelRemoveSync(rt.CueStream[xi], rt.CueSync[xi]);
                audio::ChannelStop(rt.CueMixer[xi]);
                show_.ClearRowRuntime(x);
                show_.ColourRow(x, ShowColour::Ended);
            }
        }
    }

    // Vamp cues are not repositioned. Other cues seek to StartSeconds, and a failed seek removes
    // the sync and clears CueRunning, so no end procedure is left on a cue that never started.
    if (!s.VampCue) {
        if (!audio::ChannelSetPosition(ch, audio::ChannelSeconds2Bytes(ch, s.StartSeconds),
                                       audio::POS_BYTE)) {
            if (audio::ErrorGetCode() == audio::ERROR_POSITION)
                show_.Op().ShowError(QStringLiteral("Cue Start time error"),
                                     QStringLiteral("The requested position is invalid."));
            if (rt.CueSync[i]) audio::ChannelRemoveSync(ch, rt.CueSync[i]);
            rt.CueSync[i] = 0;
            rt.CueRunning[i] = false;
            return;
        }
    }

    if (audio::ChannelPlay(rt.CueMixer[i], 1)) {
        LogIfEnabled(QStringLiteral("Playing"));
        show_.RunTimerT.SetEnabled(true);
        show_.ColourRow(row, ShowColour::Running);
        rt.CueRunning[i] = true;
        // HoldAdvance is set during the cue checks, so a checked cue never moves the selection on
        // at its start.
        if (s.AdvanceMode == AdvanceMode::AtStart && !s.HoldAdvance) show_.Runs().BumpRow(true);
        return;
    }
    // A failed play undoes the sync as a failed seek does, then turns two known error codes into
    // operator messages.
    const int code = audio::ErrorGetCode();
    LogIfEnabled(QStringLiteral("Play error: ") + QString::number(code));
    if (rt.CueSync[i] && ch) audio::ChannelRemoveSync(ch, rt.CueSync[i]);
    rt.CueSync[i] = 0;
    rt.CueRunning[i] = false;
    if (code == audio::ERROR_HANDLE)
        show_.Op().ShowError(QStringLiteral("No Cue selected"),
                             QStringLiteral("Please select or highlight a cue before trying to Play."));
    else if (code == audio::ERROR_START)
        show_.Op().ShowError(QStringLiteral("Restart needed"),
                             QStringLiteral("Somehow the program was disabled. Please restart."));
}

void GoOperation::NotSounding(int row) {
    // A Go that cannot sound is never silent: the operator reads why in the status row.
    const QString file = show_.Cell(CueCol::File, row);
    // A net stream, or a file that exists in the cue folder, means the file was there but failed
    // to open. An empty File text is reported separately.
    const bool found = file.contains(show_.Channels().NetStreamMarker) ||
                       CuePathResolver(show_.Cues().CueFolder).FileExists(file);
    const QString why = file.trimmed().isEmpty() ? QStringLiteral("it names no sound file")
                        : found ? QStringLiteral("its sound file \"%1\" could not be opened").arg(file)
                                : QStringLiteral("its sound file \"%1\" was not found").arg(file);
    show_.Op().Notice(QStringLiteral("go"), QStringLiteral("Cue %1 did not play: %2.").arg(row + 1).arg(why),
                      NoticeLevel::Error);
}

}  // namespace nv
