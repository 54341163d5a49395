/*
 * Carries out a control cue. Fire takes the action and target row that CueDispatch::ParseCue left
 * in ShowState and applies them to the target's channels, either directly or through LevelAction
 * for fades and level changes. A control cue whose File cell is "0" is instead a delay timed by
 * TDelay. Each path ends by advancing the selection as the cue's advance mode says, or by
 * returning without advancing.
 */
#include "show/ControlCues.h"

#include <algorithm>

#include "audio/CueChannels.h"
#include "audio/PanVolume.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueList.h"
#include "show/CueDispatch.h"
#include "show/EndProcedures.h"
#include "show/Fades.h"
#include "show/RunTimer.h"
#include "show/ShowColours.h"
#include "show/ShowControl.h"
#include "show/Transport.h"
#include "support/Conversions.h"
#include "support/Log.h"

namespace nv {
namespace {
// Longest wait, in milliseconds, for the target's selection to finish before its loop timer
// starts.
constexpr int kLoopSelectWaitMs = 5000;
}

// Advances in AtEnd or AtStart mode, whatever the hold and edit flags say; AdvanceOnStart below
// checks HoldAdvance and EditActive and ignores AtEnd.
void ControlCues::AdvanceOnEndOrStart() {
    const int mode = show_.State().AdvanceMode;
    if (mode == AdvanceMode::AtEnd || mode == AdvanceMode::AtStart) show_.Runs().BumpRow(true);
}

void ControlCues::AdvanceOnStart() {
    const ShowState& s = show_.State();
    if (s.AdvanceMode == AdvanceMode::AtStart && !s.HoldAdvance && !s.EditActive) show_.Runs().BumpRow(true);
}

void ControlCues::Fire(int row) {
    ShowState& s = show_.State();
    auto& rt = show_.Cues().Runtime();
    if (show_.Cell(CueCol::File, row).trimmed() == QLatin1String("0")) {
        Delay(row);
        return;
    }
    const int t = s.ControlTarget;
    // ControlTarget is the number in the File cell minus one, so a cue without a number gives -1
    // and is caught here with only a log line.
    if (!show_.ValidRow(t) || t == row) {
        LogIfEnabled(QStringLiteral("Control cue ") + QString::number(row + 1) +
                     QStringLiteral(" names no other cue"));
        return;
    }
    const auto ti = static_cast<std::size_t>(t);
    const int action = s.ActionCode;

    // Looping play runs the target through the normal selection path, which may start it
    // automatically, and then turns on the loop timer.
    if (action == CueAction::Play && s.LoopCue) {
        show_.SelectRow(t);
        show_.Dispatch().ClickCueList();
        show_.WaitForSelection(kLoopSelectWaitMs);
        show_.LoopTimer.SetEnabled(true);
        return;
    }
    // Pause acts only on a target that is playing; the target row is coloured so it shows as acted
    // on.
    if (action == CueAction::Pause && show_.MixerPlaying(t)) {
        audio::ChannelPause(rt.CueMixer[ti]);
        show_.Fading().StopFadeT();
        show_.ColourRow(t, ShowColour::Target);
        AdvanceOnEndOrStart();
        return;
    }
    // A paused target is resumed whatever the action is, and the action below still runs on it.
    if (show_.MixerPaused(t) || action == CueAction::Resume) {
        show_.Transports().ResumePlay(t);
        show_.RunTimerT.SetEnabled(true);
        show_.Fading().StartFadeT();
    } else if (!show_.MixerPlaying(t) && action != CueAction::PlayLoaded) {
        AdvanceOnEndOrStart();
        return;
    }

    const audio::DWORD ch = rt.CueStream[ti];
    // The fade length is this cue's mix time in tenths, or the options' default when that is 0;
    // "30" gives 30.
    if (action == CueAction::FadeOut || action == CueAction::FadeToPause) {
        const int mix = StrToIntSafe(show_.Cell(CueCol::MixTime, row));
        s.ActionFadeTenths = mix != 0 ? mix : show_.Options().fadeDur;
        show_.ColourRow(row, ShowColour::Running);
    }

    switch (action) {
        case CueAction::Stop:
            show_.Transports().StopPlay(t);
            show_.Repaint(row);
            show_.Fading().StopFadeT();
            AdvanceOnEndOrStart();
            return;
        case CueAction::WaitForEnd:
            // A looping target loses its loop flag and its sync, so it plays through to its end
            // and the list advances at that end.
            if (show_.Cell(CueCol::LoopMode, t) == QLatin1String("1")) {
                audio::ChannelFlags(ch, 0, audio::SAMPLE_LOOP);
                audio::ChannelRemoveSync(ch, rt.CueSync[ti]);
                rt.CueSync[ti] = 0;
                s.AdvanceMode = AdvanceMode::AtEnd;
            }
            show_.ColourRow(row, ShowColour::Running);
            return;
        case CueAction::EndVamp:
            // The target's sync is replaced by one at the end of its stream, set through
            // SetCueEndSync.
            audio::ChannelRemoveSync(ch, rt.CueSync[ti]);
            rt.CueSync[ti] = show_.Ends().SetCueEndSync(ch, audio::SYNC_END, 0);
            show_.ColourRow(t, ShowColour::Target);
            AdvanceOnStart();
            return;
        case CueAction::PlayLoaded:
            // Every row marked loaded, from the first through LastRow, is played.
            for (int r = 0; r <= show_.LastRow(); ++r)
                if (rt.CueLoaded[static_cast<std::size_t>(r)]) show_.Transports().LoadedPlay(r);
            AdvanceOnStart();
            return;
        default:
            LevelAction(row, t, action);
    }
}

void ControlCues::Delay(int row) {
    auto& rt = show_.Cues().Runtime();
    // Mix time is in tenths: "25" counts down from 2.5 s with a 2500 ms interval, and a negative
    // value counts as 0.
    const int mix = std::max(0, StrToIntSafe(show_.Cell(CueCol::MixTime, row)));
    rt.CueCountdown[static_cast<std::size_t>(row)] = static_cast<float>(mix) / 10.0f;
    show_.State().DelayRow = row;
    // A delay of no time still ends through the timer, so the list moves on as for any other.
    show_.TDelay.SetInterval(std::max(1, mix * 100));
    // Switching the timer off and on again restarts its interval even if it was already running.
    show_.TDelay.SetEnabled(false);
    show_.TDelay.SetEnabled(true);
    show_.RunTimerT.SetEnabled(true);
    show_.ColourRow(row, ShowColour::Running);
    rt.CueRunning[static_cast<std::size_t>(row)] = true;
}

void ControlCues::LevelAction(int row, int target, int action) {
    ShowState& s = show_.State();
    auto& rt = show_.Cues().Runtime();
    const auto i = static_cast<std::size_t>(row);
    const auto ti = static_cast<std::size_t>(target);
    show_.Fading().StopFadeT();
    s.MixActive = false;
    const PanAndVolume pv = CalcPanAndVolume(StrToIntSafe(show_.Cell(CueCol::EndLeft, row)),
                                             StrToIntSafe(show_.Cell(CueCol::EndRight, row)));
    const audio::DWORD ch = rt.CueStream[ti];
    show_.Channels().CurrentChannel = ch;
    // The control row takes over the target's stream and mixer, so the fade or slide started for
    // this row acts on the target's channels.
    rt.CueStream[i] = ch;
    rt.CueMixer[i] = rt.CueMixer[ti];

    // An end level at zero volume is handled as a fade out.
    if (pv.volume == 0 || action == CueAction::FadeOut || action == CueAction::FadeToPause) {
        if (action == CueAction::FadeToPause) rt.CueFadeToPause[ti] = true;
        show_.Fading().ActionFadeOut(row, ch);
    } else {
        show_.Ends().SetCueFadeEndSync(ch);
        // When the parameters cannot be set, the method returns before the advance and before the
        // fade timer restarts.
        if (!show_.Channels().SetParams(ch, row)) return;
        // The mix time is turned from tenths into milliseconds for both slides: "15" gives 1500
        // ms.
        const auto ms =
            static_cast<audio::DWORD>(std::max(0, StrToIntSafe(show_.Cell(CueCol::MixTime, row))) * 100);
        audio::ChannelSlideAttribute(ch, audio::ATTRIB_PAN, pv.pan, ms);
        show_.Fading().Slides().Slide(ch, pv.volume, ms, false);
        show_.ColourRow(row, ShowColour::Running);
        show_.ColourRow(target, ShowColour::Target);
    }
    AdvanceOnStart();
    show_.Fading().StartFadeT();
}

}  // namespace nv
