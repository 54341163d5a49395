#include "show/Transport.h"

#include <cmath>

#include "audio/CueChannels.h"
#include "audio/OutputDevices.h"
#include "audio/PanVolume.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueList.h"
#include "show/CueDispatch.h"
#include "show/EndProcedures.h"
#include "show/Fades.h"
#include "show/LevelFaders.h"
#include "show/ShowColours.h"
#include "show/ShowControl.h"
#include "support/Conversions.h"
#include "support/Delay.h"

namespace nv {
namespace {
constexpr int kStopAllSettleMs = 100;
}  // namespace

void Transport::StopPlay(int mrow) {
    ShowState& s = show_.State();
    auto& rt = show_.Cues().Runtime();
    if (s.VideoCue) {
        if (show_.Hooks().videoCommand) show_.Hooks().videoCommand(mrow, QStringLiteral("stop"));
        const QString kind = s.CurrentKind;
        show_.ColourRow(mrow, kind == QLatin1String("8")   ? ShowColour::NetworkVideoDone
                              : kind == QLatin1String("5") ? ShowColour::SecondVideoReady
                                                           : ShowColour::MainVideoReady);
        show_.SetGridText(3, mrow, QString());
        show_.SetGridText(4, mrow, QString());
        return;
    }
    if (!show_.ValidRow(mrow)) return;
    const auto i = static_cast<std::size_t>(mrow);
    if (show_.Cell(CueCol::File, mrow).trimmed() == QLatin1String("0")) {
        show_.TDelay.SetEnabled(false);
        // A stopped delay no longer counts down, so it must not look as if it did.
        if (rt.CueRunning[i]) {
            rt.CueRunning[i] = false;
            show_.Repaint(mrow);
        }
    }
    if (show_.MixerState(mrow) == audio::ACTIVE_STOPPED) return;
    audio::ChannelStop(rt.CueMixer[i]);
    show_.Fading().StopFadeT();
    show_.ClearRowRuntime(mrow);
    if (show_.Cell(CueCol::Kind, mrow) == QLatin1String("2")) {
        show_.ColourRow(mrow, ShowColour::Ended);
        audio::ChannelRemoveSync(rt.CueStream[i], rt.CueSync[i]);
        rt.CueSync[i] = 0;
    }
    show_.Panel().PlayEnabled = false;
    show_.Panel().Changed();
}

void Transport::btnStopClick() {
    StopPlay(show_.CurrentRow());
    if (show_.Hooks().syncEcho) show_.Hooks().syncEcho(QStringLiteral("stop"));
}

void Transport::btnStopAllClick() {
    ShowState& s = show_.State();
    OutputDevices& devices = show_.Devices();
    for (int d = 1; d <= devices.DeviceCount; ++d) {
        if (audio::SetDevice(static_cast<audio::DWORD>(d))) audio::Stop();
    }
    if (show_.Hooks().syncEcho) show_.Hooks().syncEcho(QStringLiteral("stop"));
    if (show_.Hooks().allStopped) show_.Hooks().allStopped();
    if (s.CheckRunning) {
        s.CheckRunning = false;
        return;
    }
    // This is the Stop All a freshly loaded show waits for; the selection below must not run a
    // second one inside it, which would end the "stopping" state early and let a cue that plays
    // when selected start (and be cut off) in the middle of Stop All.
    s.StopAllOnNextSelect = false;
    const bool wasStopping = s.StoppingAll;
    s.StoppingAll = true;
    show_.RunTimerT.SetEnabled(false);
    show_.Panel().LoopIndicator = false;
    show_.TDelay.SetEnabled(false);
    show_.Fading().StopFadeT();

    // Whether anything was sounding: only then is there a stop to let settle below.
    bool sounding = s.VideoCue;
    if (show_.RowCount() > 0) {
        show_.Panel().PlayEnabled = false;
        if (show_.Hooks().videoCommand) show_.Hooks().videoCommand(-1, QStringLiteral("stopall"));
        for (int r = 0; r <= show_.LastRow(); ++r) {
            const unsigned state = show_.MixerState(r);
            sounding = sounding || state == audio::ACTIVE_PLAYING || state == audio::ACTIVE_PAUSED ||
                       state == audio::ACTIVE_STALLED;
            show_.Repaint(r);
            // The chains are released, not only forgotten: every Stop All would otherwise leave
            // them behind in the engine.
            show_.ReleaseRowChain(r);
        }
    }
    if (audio::SetDevice(static_cast<audio::DWORD>(devices.CurrentDevice))) audio::Start();
    show_.Panel().Busy = false;
    show_.Panel().Changed();

    if (show_.RowCount() > 0) {
        show_.SelectRow(show_.CurrentRow());
        // A list read again after an edit stops all with nothing playing: no wait then.
        if (sounding) Delay(kStopAllSettleMs);
        show_.Dispatch().ClickCueList();
        StopPlay(show_.CurrentRow());
    }
    s.StoppingAll = wasStopping;
}

void Transport::btnPauseMouseDown(Qt::MouseButton button) {
    show_.State().PauseFadeOnly = button == Qt::RightButton;
}

void Transport::btnPauseMouseUp(Qt::MouseButton button) {
    if (button == Qt::RightButton) btnPauseClick();
}

void Transport::clickPause() {
    ShowState& s = show_.State();
    if (s.VideoCue) {
        if (show_.Hooks().videoCommand)
            show_.Hooks().videoCommand(show_.CurrentRow(), QStringLiteral("cpause"));
        return;
    }
    PauseRow(s.LastSoundRow, s.PauseFadeOnly);
}

void Transport::PauseRow(int r, bool fadeOnly) {
    ShowState& s = show_.State();
    ShowPanel& panel = show_.Panel();
    if (!show_.ValidRow(r)) return;
    const unsigned state = show_.MixerState(r);
    if (state == audio::ACTIVE_PAUSED || state == audio::ACTIVE_STOPPED) return;
    auto& rt = show_.Cues().Runtime();
    const auto i = static_cast<std::size_t>(r);
    const audio::DWORD ch = rt.CueStream[i];
    const audio::DWORD mixer = rt.CueMixer[i];
    // A running fade (out, in or a level change) stands still where it is; Resume finishes it.
    show_.Fading().Slides().Freeze(ch);
    if (!fadeOnly) audio::ChannelPause(mixer);
    audio::ChannelGetAttribute(mixer, audio::ATTRIB_VOL, &s.PausedVolume);
    audio::ChannelGetAttribute(mixer, audio::ATTRIB_PAN, &s.PausedPan);
    panel.FadeEnabled = false;
    panel.PlayEnabled = false;
    panel.Changed();
}

void Transport::btnNotClick() {
    ShowState& s = show_.State();
    if (s.VideoCue) {
        if (show_.Hooks().videoCommand)
            show_.Hooks().videoCommand(show_.CurrentRow(), QStringLiteral("resume"));
        return;
    }
    if (!show_.ValidRow(s.LastSoundRow)) return;
    if (!s.PauseFadeOnly && !show_.MixerPaused(s.LastSoundRow)) return;
    // A fade frozen with the right button resumes; with nothing paused or frozen there is nothing to do.
    const audio::DWORD ch = show_.Cues().Runtime().CueStream[static_cast<std::size_t>(s.LastSoundRow)];
    if (s.PauseFadeOnly && !show_.MixerPaused(s.LastSoundRow) && !show_.Fading().Slides().Frozen(ch)) return;
    ResumePlay(s.LastSoundRow);
}

void Transport::ResumePlay(int mrow) {
    ShowState& s = show_.State();
    if (!show_.ValidRow(mrow)) return;
    auto& rt = show_.Cues().Runtime();
    const auto i = static_cast<std::size_t>(mrow);
    const audio::DWORD ch = rt.CueStream[i];
    const audio::DWORD mixer = rt.CueMixer[i];
    s.ResumeFadeTenths = StrToIntSafe(show_.Sel(CueCol::MixTime));
    VolumeSlides& slides = show_.Fading().Slides();
    if (slides.Frozen(ch)) {
        // The fade goes on from the level it stood at, towards its own end, over the time it had
        // left; the syncs waiting for its end are still there.
        s.ResumeFadeTenths = static_cast<int>((slides.FrozenMsLeft(ch) + 50) / 100);
        audio::ChannelSetAttribute(mixer, audio::ATTRIB_VOL, s.PausedVolume);
        audio::ChannelSetAttribute(mixer, audio::ATTRIB_PAN, s.PausedPan);
        slides.Resume(ch);
    }
    if (rt.CueSync[i]) audio::ChannelRemoveSync(ch, rt.CueSync[i]);
    const double stop = StrToFloatSafe(show_.Cell(CueCol::StopTime, mrow));
    rt.CueSync[i] = show_.Ends().SetCueEndSync(ch, audio::SYNC_POS, audio::ChannelSeconds2Bytes(ch, stop));
    audio::ChannelPlay(mixer, 0);
    rt.CueRunning[i] = true;
    rt.CueFadeToPause[i] = false;
    rt.CueLoaded[i] = false;
    show_.ColourRow(mrow, ShowColour::Running);
    show_.RunTimerT.SetEnabled(true);
    show_.Panel().PlayEnabled = true;
    show_.Panel().FadeEnabled = true;
    show_.Panel().Changed();
}

void Transport::LoadedPlay(int mrow) {
    if (!show_.ValidRow(mrow)) return;
    auto& rt = show_.Cues().Runtime();
    const auto i = static_cast<std::size_t>(mrow);
    const PanAndVolume pv = CalcPanAndVolume(StrToIntSafe(show_.Cell(CueCol::EndLeft, mrow)),
                                             StrToIntSafe(show_.Cell(CueCol::EndRight, mrow)));
    const audio::DWORD ch = rt.CueStream[i];
    show_.Channels().CurrentChannel = ch;
    rt.CueSync[i] = show_.Ends().SetCueEndSync(ch, audio::SYNC_END, 0);
    const auto ms = static_cast<audio::DWORD>(std::max(0, show_.State().SelectedMixTenths) * 100);
    audio::ChannelSlideAttribute(ch, audio::ATTRIB_PAN, pv.pan, ms);
    show_.Fading().Slides().Slide(ch, pv.volume, ms, false);
    audio::ChannelPlay(rt.CueMixer[i], 0);
    show_.Fading().StartFadeT();
    show_.RunTimerT.SetEnabled(true);
    show_.ColourRow(show_.CurrentRow(), ShowColour::Running);
    show_.ColourRow(mrow, ShowColour::Target);
    rt.CueRunning[i] = true;
    rt.CueFadeToPause[i] = false;
    rt.CueLoaded[i] = false;
}

void Transport::btnRewindClick() {
    if (!show_.MixerPlaying(show_.CurrentRow())) DoRewind();
}

void Transport::DoRewind() {
    ShowState& s = show_.State();
    show_.Panel().CueLeft.clear();
    s.EditActive = true;
    show_.Dispatch().ClickCueList();
    s.EditActive = false;
    show_.Panel().PlayEnabled = true;
    show_.Panel().FadeEnabled = true;
    show_.Panel().Changed();
}

}  // namespace nv
