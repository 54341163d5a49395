/*
 * Starts and tracks fades: a quick fade of the current cue or the row its file cell names, a fade
 * of every playing channel, and the action fade out. The action fade out either slides straight to
 * silence or, with the extended curve, runs in two stages; the mix starts the second stage from a
 * one-time slide sync. Fade ends are routed to EndProcedures through its fade-end sync, and the
 * handle is kept in CueFadeSync. FadeTTimer follows the current channel during a mix, moving the
 * level faders and stopping itself once MixTimeMs has elapsed.
 */
#include "show/Fades.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include "audio/CueChannels.h"
#include "audio/PanVolume.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueList.h"
#include "show/EndProcedures.h"
#include "show/LevelFaders.h"
#include "show/RunTimer.h"
#include "show/ShowControl.h"
#include "support/Conversions.h"
#include "support/Delay.h"
#include "support/Fader.h"
#include "support/Log.h"

namespace nv {
namespace {
// The first stage of an extended fade takes 70 % of the time down to -26 dB, the second the rest.
constexpr double kFirstStageMsPerTenth = 70.0;
constexpr double kSecondStageMsPerTenth = 30.0;
// The first stage ends at the current level divided by 20, so a level of 1.0 goes to 0.05. With
// ActionFadeTenths 10, that stage takes 700 ms.
constexpr float kFirstStageDivisor = 20.0f;
}  // namespace

Fades::Fades(ShowControl& show) : show_(show) {}
Fades::~Fades() = default;

void Fades::StartFadeT() {
    show_.FadeT.SetEnabled(true);
}

void Fades::StopFadeT() {
    show_.FadeT.SetEnabled(false);
}

void Fades::btnQFadeClick() {
    ShowState& s = show_.State();
    const int row = show_.CurrentRow();
    if (s.VideoCue) {
        if (show_.Hooks().videoCommand) show_.Hooks().videoCommand(row, QStringLiteral("outfade1000"));
        // Kind "8" video cues return after the video command, so the AtFade row bump is skipped
        // for them.
        if (s.CurrentKind == QLatin1String("8")) return;
    } else if (show_.ValidRow(row)) {
        const QString file = show_.Cell(CueCol::File, row).trimmed();
        // A file cell holding a row number other than "0" sends the fade to that row: "3" gives
        // row index 2. Otherwise the current row fades itself.
        const int target = IsNumber(file) && file != QLatin1String("0") ? StrToIntSafe(file) - 1 : row;
        if (show_.ValidRow(target) && (show_.MixerPlaying(target) || show_.MixerPaused(target))) {
            StopFadeT();
            s.MixActive = false;
            auto& rt = show_.Cues().Runtime();
            const audio::DWORD ch = rt.CueStream[static_cast<std::size_t>(target)];
            // The sync is set on the target's channel, but its handle is stored on the current
            // row.
            rt.CueFadeSync[static_cast<std::size_t>(row)] = show_.Ends().SetFadeEndSync(ch);
            // AutoFade is read as tenths, and its sign is dropped: "-25" gives a 2500 ms fade.
            const int tenths = std::abs(StrToIntSafe(show_.Cell(CueCol::AutoFade, target)));
            slides_.Slide(ch, -1.0f, static_cast<audio::DWORD>(tenths * 100), true);
        }
    }
    if (s.AdvanceMode == AdvanceMode::AtFade) show_.Runs().BumpRow(true);
}

void Fades::FadeAllClick() {
    ShowState& s = show_.State();
    StopFadeT();
    show_.TDelay.SetEnabled(false);
    s.MixActive = false;
    // fadeDur is in tenths, so 20 gives 2000 ms. Negative values count as 0.
    const int t = std::max(0, show_.Options().fadeDur) * 100;
    auto& rt = show_.Cues().Runtime();
    // A control cue that took over its target shares the target's channel: one fade per channel.
    std::set<audio::DWORD> fading;
    for (int r = 0; r <= show_.LastRow(); ++r) {
        if (!show_.MixerPlaying(r) && !show_.MixerPaused(r)) continue;
        const auto i = static_cast<std::size_t>(r);
        const audio::DWORD ch = rt.CueStream[i];
        if (!ch || !fading.insert(ch).second) continue;
        rt.CueFadeSync[i] = show_.Ends().SetFadeEndSync(ch);
        slides_.Slide(ch, -1.0f, static_cast<audio::DWORD>(t), true);
    }
    if (show_.Hooks().videoCommand) show_.Hooks().videoCommand(-1, QStringLiteral("fadeall"));
    // The method waits for the fade time before it returns focus to the list.
    Delay(t);
    if (show_.Hooks().focusList) show_.Hooks().focusList();
}

void Fades::ActionFadeOut(int controlRow, audio::DWORD channel) {
    ShowState& s = show_.State();
    const int tenths = std::max(0, s.ActionFadeTenths);
    if (show_.Faders().VolumeCurve() == VolumeCurveKind::ExtendedFade) {
        float level = 0;
        audio::ChannelGetAttribute(channel, audio::ATTRIB_VOL, &level);
        s.FadeTarget = level / kFirstStageDivisor;
        ExtendedFirstStage(controlRow, channel, s.FadeTarget,
                           static_cast<int>(tenths * kFirstStageMsPerTenth));
    } else {
        show_.Ends().SetFadeEndSync(channel);
        slides_.Slide(channel, 0.0f, static_cast<audio::DWORD>(tenths * 100), false);
    }
    StartFadeT();
}

Fades::StageContext& Fades::Context(int row) {
    // A context sits behind a unique_ptr, so the address given to the mix survives growth of the
    // vector.
    if (contexts_.size() <= static_cast<std::size_t>(row))
        contexts_.resize(static_cast<std::size_t>(row) + 1);
    auto& c = contexts_[static_cast<std::size_t>(row)];
    if (!c) c = std::make_unique<StageContext>();
    return *c;
}

void Fades::ExtendedFirstStage(int row, audio::DWORD channel, float target, int timeMs) {
    // The second stage runs over the mix time of the last row playing this channel (the control
    // cue that took it over, when there is one).
    int last = row;
    const auto& streams = show_.Cues().Runtime().CueStream;
    for (std::size_t r = 0; r < streams.size(); ++r)
        if (streams[r] == channel) last = static_cast<int>(r);
    StageContext& ctx = Context(last);
    ctx.secondStageMs = static_cast<unsigned>(std::max(0, StrToIntSafe(show_.Cell(CueCol::MixTime, last))) *
                                              kSecondStageMsPerTenth);
    ctx.fadeEnd = EndProcedures::FadeEndProcedure();
    ctx.fadeEndUser = show_.Ends().FadeEndUser();
    // This one-time mix-time sync fires when the first-stage volume slide ends, and SecondStage
    // starts the rest of the fade from inside the mix.
    const audio::HSYNC h = audio::ChannelSetSync(
        channel, audio::SYNC_ONETIME | audio::SYNC_MIXTIME | audio::SYNC_SLIDE, 0, &SecondStage, &ctx);
    // The handle is stored on the current row only when that row is valid.
    if (show_.ValidRow(show_.CurrentRow()))
        show_.Cues().Runtime().CueFadeSync[static_cast<std::size_t>(show_.CurrentRow())] = h;
    if (LogLevel() > 1) {
        // The mix cannot write the log; the main thread notes the second stage when it starts.
        logRows_[channel] = last;
        audio::ChannelSetSync(channel, audio::SYNC_ONETIME | audio::SYNC_SLIDE, 0, &LogSecondStage, this);
    }
    slides_.SlideTwoStage(channel, target, static_cast<audio::DWORD>(std::max(0, timeMs)), ctx.secondStageMs);
}

void Fades::SecondStage(audio::HSYNC, audio::DWORD channel, audio::DWORD data, void* user) {
    if (data != audio::ATTRIB_VOL) return;
    auto* ctx = static_cast<StageContext*>(user);
    // The fade-end sync is set before the second slide starts, so the end of that slide reaches
    // EndIndependentFade.
    audio::ChannelSetSync(channel, audio::SYNC_ONETIME | audio::SYNC_SLIDE, 0, ctx->fadeEnd,
                          ctx->fadeEndUser);
    audio::ChannelSlideAttribute(channel, audio::SLIDE_LOG | audio::ATTRIB_VOL, 0.0f,
                                 ctx->secondStageMs.load());
}

void Fades::LogSecondStage(audio::HSYNC, audio::DWORD channel, audio::DWORD data, void* user) {
    if (data != audio::ATTRIB_VOL) return;
    auto* self = static_cast<Fades*>(user);
    const auto it = self->logRows_.find(channel);
    if (it == self->logRows_.end()) return;
    Log(QStringLiteral("Extended cue fade ") + QString::number(it->second + 1) + QStringLiteral(" for ") +
        QString::number(data));
    self->logRows_.erase(it);
}

void Fades::FadeTTimer() {
    ShowState& s = show_.State();
    LevelFaders& faders = show_.Faders();
    faders.FaderUpdating = true;
    // Elapsed time grows by one timer interval per tick; with a 50 ms interval and MixTimeMs 2000
    // the timer stops on the 40th tick.
    s.MixElapsed += show_.FadeT.Interval();
    const audio::DWORD ch = show_.Channels().CurrentChannel;
    float pan = 0;
    float vol = 0;
    if (audio::ChannelGetAttribute(ch, audio::ATTRIB_PAN, &pan) &&
        audio::ChannelGetAttribute(ch, audio::ATTRIB_VOL, &vol)) {
        const LeftRight lr = CalcLRFromPanAndVolume(pan, vol);
        show_.Left().SetPosition(lr.left);
        show_.Right().SetPosition(lr.right);
        // Pan runs from -1 to 1 and the pan fader uses hundredths, so -0.5 becomes -50.
        if (s.ControlCue) show_.Pan().SetPosition(static_cast<int>(std::lround(pan * 100)));
    }
    if (s.MixElapsed >= s.MixTimeMs) {
        StopFadeT();
        s.MixElapsed = 0;
        show_.Panel().PauseEnabled = true;
        show_.Panel().Changed();
    }
    faders.FaderUpdating = false;
}

}  // namespace nv
