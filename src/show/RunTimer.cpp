/*
 * Drives the running show from ShowControl's state. RunTimerTimer walks the rows each tick to
 * update elapsed and remaining times and to count delay cues down. It also finishes playlist
 * entries whose end went unheard, starts the automatic fade near a cue's end and mirrors the
 * playing cue's level onto the main faders. Time-line triggers keep one one-time position sync
 * matching ShowState's TimelineSourceRow and TimelineSpot. Its delivery passes through
 * TimelineProc and TimelineReached to FireTimeline, which disarms, plays the selected cue and
 * re-syncs. Advance, AdvAtend, TDelayTimer and the fade path move the selection through BumpRow;
 * ArmClock and Clock1MinuteChange count minutes to a time-of-day trigger.
 */
#include "show/RunTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/PanVolume.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueKind.h"
#include "cuelist/CueList.h"
#include "show/CueDispatch.h"
#include "show/EndProcedures.h"
#include "show/Fades.h"
#include "show/FileKinds.h"
#include "show/GoOperation.h"
#include "show/LevelFaders.h"
#include "show/ShowColours.h"
#include "show/ShowControl.h"
#include "show/Transport.h"
#include "support/Conversions.h"
#include "support/Delay.h"
#include "support/Fader.h"
#include "support/Log.h"

namespace nv {
namespace {

// Scroll moves the view once the current row is more than this many rows below TopRow.
constexpr int kScrollMargin = 10;
// The spot a selection leaves when its cue is no time-line cue.
constexpr double kNotArmed = 9999999;
// Added to a negative wait in ArmClock so a target past midnight still lies ahead.
constexpr int kMinutesPerDay = 1440;

QString MinutesSeconds(double seconds) {
    // Truncates toward zero before formatting: 65.9 s shows as 65 and -0.5 s as 0.
    return MinutesSecondsText(static_cast<int>(std::trunc(seconds)));
}

// True when the engine no longer knows the mixer: it ended or was stopped and released itself.
bool ChainGone(audio::DWORD mixer) {
    // Both tests must hold, because a chain loaded but never played also reports stopped.
    return audio::ChannelIsActive(mixer) == audio::ACTIVE_STOPPED &&
           audio::ErrorGetCode() == audio::ERROR_HANDLE;
}

}  // namespace

RunTimer::RunTimer(ShowControl& show) : show_(show) {}

void RunTimer::FollowTimeline() {
    const ShowState& s = show_.State();
    const int row = s.TimelineSourceRow;
    const double spot = s.TimelineSpot;
    // Armed only for a valid source row with the spot in [0, kNotArmed).
    const bool armed = show_.ValidRow(row) && spot >= 0 && spot < kNotArmed;
    const audio::DWORD channel = armed ? show_.Cues().Runtime().CueStream[static_cast<std::size_t>(row)] : 0;
    // An unchanged trigger keeps its sync. Any change removes the old sync first, so at most one
    // is ever set.
    if (timelineSync_ && channel == timelineChannel_ && row == timelineRow_ && spot == timelineSpot_) return;
    if (timelineSync_) audio::ChannelRemoveSync(timelineChannel_, timelineSync_);
    timelineSync_ = 0;
    timelineChannel_ = 0;
    timelineRow_ = -1;
    timelineSpot_ = -1;
    if (!channel) return;
    const audio::QWORD bytes = audio::ChannelSeconds2Bytes(channel, spot);
    // If the spot cannot be converted, nothing is set; the tick in RunTimerTimer still fires the
    // point, since it compares against ShowState directly.
    if (bytes == static_cast<audio::QWORD>(-1)) return;
    timelineSync_ =
        audio::ChannelSetSync(channel, audio::SYNC_POS | audio::SYNC_ONETIME, bytes, &RunTimer::TimelineProc, this);
    // On failure the remembered fields stay cleared, so the next call tries again.
    if (!timelineSync_) return;
    timelineChannel_ = channel;
    timelineRow_ = row;
    timelineSpot_ = spot;
}

void RunTimer::TimelineProc(audio::HSYNC handle, audio::DWORD, audio::DWORD, void* user) {
    // user is the RunTimer that FollowTimeline passed as this.
    static_cast<RunTimer*>(user)->TimelineReached(handle);
}

void RunTimer::TimelineReached(audio::HSYNC handle) {
    // A sync of a trigger given up since (another cue selected, fired by the tick) does nothing.
    if (!handle || handle != timelineSync_) return;
    timelineSync_ = 0;  // one-time: the engine let go of it
    const ShowState& s = show_.State();
    // A trigger re-armed with another row or spot before delivery is ignored; FollowTimeline sets
    // the new sync.
    if (s.TimelineSourceRow != timelineRow_ || s.TimelineSpot != timelineSpot_) return;
    const audio::QWORD bytes = audio::ChannelGetPosition(timelineChannel_, audio::POS_BYTE);
    // Falls back to the armed spot when the position cannot be read.
    const double p = bytes == static_cast<audio::QWORD>(-1) ? timelineSpot_
                                                            : audio::ChannelBytes2Seconds(timelineChannel_, bytes);
    FireTimeline(timelineRow_, p);
}

void RunTimer::FireTimeline(int sourceRow, double position) {
    ShowState& s = show_.State();
    const double elapsed = position - StrToFloatSafe(show_.Cell(CueCol::StartTime, sourceRow));
    // Cleared before PlayaFile, so neither the tick's check nor a later sync fires this trigger a
    // second time.
    s.TimelineSourceRow = -1;
    show_.Go().PlayaFile(QStringLiteral("timeline"), false);
    if (LogLevel() > 0)
        Log(QStringLiteral("Time ") + QString::number(s.TimelineSourceRow) + QLatin1Char(' ') +
            QString::number(elapsed));
    // With nothing armed now, this removes the remembered sync state.
    FollowTimeline();
}

void RunTimer::RunTimerTimer() {
    ShowState& s = show_.State();
    auto& rt = show_.Cues().Runtime();
    bool anyRunning = false;
    FollowTimeline();
    // A delay cue or a fade start returns from the whole tick. Rows below it then keep their times
    // this tick, and the fader mirror is skipped.
    for (int row = 0; row <= show_.LastRow(); ++row) {
        const auto i = static_cast<std::size_t>(row);
        const QString kind = show_.Cell(CueCol::Kind, row);
        if (!rt.CueRunning[i] || IsVideoKind(kind)) continue;
        anyRunning = true;
        show_.SetGridText(3, row, show_.Cues().Grid().Cell(3, row).text, show_.Options().clockColour);

        if (show_.Cell(CueCol::File, row).trimmed() == QLatin1String("0")) {
            // A delay holds everything below it: those rows' times stand still until it is over.
            rt.CueCountdown[i] -= static_cast<float>(show_.RunTimerT.Interval()) / 1000.0f;
            show_.SetGridText(4, row, QString::number(std::max(0.0f, rt.CueCountdown[i]), 'f', 1),
                              ShowColour::Countdown);
            show_.SetGridText(3, row, QString());
            return;
        }
        // Only kinds numbering up to 2 go on to position and fade handling.
        if (StrToIntSafe(kind) > 2) continue;

        const audio::DWORD ch = rt.CueStream[i];
        if (ch && ChainGone(rt.CueMixer[i]) &&
            CueFileExtension(show_.Cell(CueCol::File, row)).toLower() == QLatin1String(".m3u")) {
            // The entry's chain is gone and its end was not heard (an end event is dropped when the
            // main thread falls far behind): the playlist goes on as if it had been. Only a mixer the
            // engine has let go of counts: a chain loaded and never played is stopped too, but
            // nothing would ever release it if the row let go of it.
            LogIfEnabled(QStringLiteral("Playlist entry ended unheard on row ") + QString::number(row + 1));
            show_.Ends().EndPlaylist(ch);
            return;
        }
        const audio::QWORD bytes = audio::ChannelGetPosition(ch, audio::POS_BYTE);
        // Rows with no stream or an unreadable position are skipped.
        if (!ch || bytes == static_cast<audio::QWORD>(-1)) continue;
        const double p = audio::ChannelBytes2Seconds(ch, bytes);
        const double elapsed = p - StrToFloatSafe(show_.Cell(CueCol::StartTime, row));
        // Example: CueLength 180, StartTime 10 and position 70 give elapsed 60 and remaining 120.
        const double remaining = rt.CueLength[i] - elapsed;
        const int f = StrToIntSafe(show_.Cell(CueCol::AutoFade, row));

        // A point the source reached by a jump: no sync saw it pass.
        if (row == s.TimelineSourceRow && p >= s.TimelineSpot) FireTimeline(row, p);
        // A negative AutoFade f starts a fade |f|/10 s before the end. With f = -50 the fade
        // begins at 5.0 s remaining and lasts min(fadeDur*100, 5000) ms. A volume slide already in
        // progress keeps it from restarting every tick.
        if (f < 0 && std::abs(f) / 10.0 >= remaining && !audio::ChannelIsSliding(ch, audio::ATTRIB_VOL)) {
            const int t = std::min(show_.Options().fadeDur * 100, std::abs(f) * 100);
            rt.CueFadeSync[i] = show_.Ends().SetFadeEndSync(ch);
            show_.Fading().Slides().Slide(ch, -1.0f, static_cast<audio::DWORD>(std::max(0, t)), true);
            // In AtFade mode the selection moves on when the fading row is the current one, unless
            // advance is held.
            if (s.AdvanceMode == AdvanceMode::AtFade && !s.HoldAdvance && row == show_.CurrentRow())
                BumpRow(true);
            return;
        }
        const QString left = MinutesSeconds(remaining);
        // Cells are rewritten only when the remaining text changes, about once a second; the panel
        // readout follows for PlayingRow only.
        if (show_.Cues().Grid().Cell(4, row).text != left) {
            show_.SetGridText(4, row, left);
            show_.SetGridText(3, row, MinutesSeconds(elapsed));
            if (row == s.PlayingRow) {
                show_.Panel().CueLeft = left;
                show_.Panel().Changed();
            }
        }
    }
    // Runs only when no early return happened above.
    if (!anyRunning) show_.RunTimerT.SetEnabled(false);

    // The main faders mirror the playing cue's live level while it changes.
    const int playing = s.PlayingRow;
    if (!show_.ValidRow(playing)) return;
    const audio::DWORD ch = rt.CueStream[static_cast<std::size_t>(playing)];
    const audio::DWORD selected =
        show_.ValidRow(show_.CurrentRow()) ? rt.CueStream[static_cast<std::size_t>(show_.CurrentRow())] : 0;
    // Mirrors while the selected row's volume slides or MixElapsed is under 2. FaderUpdating keeps
    // the faders' change events from writing back to the audio.
    if (ch && (audio::ChannelIsSliding(selected, audio::ATTRIB_VOL) || s.MixElapsed < 2)) {
        float pan = 0;
        float vol = 0;
        if (audio::ChannelGetAttribute(ch, audio::ATTRIB_PAN, &pan) &&
            audio::ChannelGetAttribute(ch, audio::ATTRIB_VOL, &vol)) {
            LevelFaders& faders = show_.Faders();
            faders.FaderUpdating = true;
            const LeftRight lr = CalcLRFromPanAndVolume(pan, vol);
            show_.Left().SetPosition(lr.left);
            show_.Right().SetPosition(lr.right);
            show_.Pan().SetPosition(static_cast<int>(std::lround(pan * 100)));
            faders.FaderUpdating = false;
        }
    }
}

void RunTimer::Advance() {
    ShowState& s = show_.State();
    if (s.EditActive) return;
    const int row = show_.CurrentRow();
    bool advanceNow = false;
    // Without a video cue only AtEnd advances. With one, the mode and the row's place relative to
    // the players' previous rows decide.
    if (!s.VideoCue)
        advanceNow = s.AdvanceMode == AdvanceMode::AtEnd;
    else
        advanceNow = (s.AdvanceMode == AdvanceMode::AtEnd && row >= s.MainVideoPrevRow) ||
                     (s.AdvanceMode == AdvanceMode::SecondAtEnd && row >= s.SecondVideoPrevRow) ||
                     (s.AdvanceMode == AdvanceMode::AtVideoPause && row == s.MainVideoPrevRow) ||
                     (s.AdvanceMode == AdvanceMode::SecondAtVideoPause && row == s.SecondVideoPrevRow);
    // Rewinds only when the selected cue's TimeLine cell reads 0 and no advance follows.
    if (StrToIntSafe(show_.Sel(CueCol::TimeLine)) == 0 && !advanceNow) show_.Transports().DoRewind();
    if (advanceNow) BumpRow(false);
}

void RunTimer::ADVTimer1Timer() {
    show_.AdvTimer1.SetEnabled(false);
    Advance();
    if (LogLevel() > 0) Log(QStringLiteral("Adv Timer tripped"));
}

void RunTimer::BumpRow(bool bwait) {
    ShowState& s = show_.State();
    CueList& cues = show_.Cues();
    if (s.HoldAdvance) return;
    // The last row never advances, and HoldAdvance stops every advance.
    if (show_.CurrentRow() >= show_.LastRow()) return;
    const int next = show_.CurrentRow() + 1;
    cues.CurrentRow = next;
    const int wait = show_.Options().bumpWait;
    if (bwait && show_.Cell(CueCol::AutoPlay, next) != QLatin1String("1") && wait > 0) {
        // Delay runs events, so cues.CurrentRow may change while waiting; the selection below uses
        // whatever it holds afterwards.
        Delay(wait);
        auto& rt = cues.Runtime();
        for (int r = 0; r <= show_.LastRow(); ++r)
            if (!rt.CueRunning[static_cast<std::size_t>(r)] &&
                !rt.CueFadeToPause[static_cast<std::size_t>(r)])
                show_.Repaint(r);
    }
    show_.SelectRow(cues.CurrentRow);
    show_.Dispatch().ClickCueList();
    Scroll();
}

void RunTimer::Scroll() {
    ShowPanel& panel = show_.Panel();
    // The view scrolls only when rows exceed the visible count. It moves by one row per call.
    const bool overflow = panel.VisibleRows > 0 && show_.RowCount() > panel.VisibleRows;
    if (panel.TopRow + kScrollMargin < show_.CurrentRow() && overflow) {
        ++panel.TopRow;
        panel.Changed();
    }
}

void RunTimer::AdvAtend(bool Master) {
    ShowState& s = show_.State();
    const int row = show_.CurrentRow();
    if (LogLevel() > 0)
        Log(QStringLiteral("Bumprow: ") + BoolText(Master) + QLatin1Char(' ') + QString::number(row) +
            QLatin1Char(' ') + QString::number(s.MainVideoPrevRow) + QLatin1Char(' ') +
            QString::number(s.SecondVideoPrevRow));
    if (!s.VideoCue || s.EditActive) return;
    const QString adv = show_.Sel(CueCol::AutoAdvance);
    // The master path needs AutoAdvance "1" and either the file matching the last video start or
    // the row at MainVideoPrevRow. The second player's path needs "7" and SecondVideoPrevRow.
    if (Master && adv == QLatin1String("1") &&
        (show_.Sel(CueCol::File) == s.LastVideoStartText || row == s.MainVideoPrevRow)) {
        LogIfEnabled(QStringLiteral("Bumprow Master"));
        BumpRow(true);
    } else if (!Master && adv == QLatin1String("7") && row == s.SecondVideoPrevRow) {
        LogIfEnabled(QStringLiteral("Bumprow Slave"));
        BumpRow(true);
    }
}

void RunTimer::TDelayTimer() {
    ShowState& s = show_.State();
    show_.TDelay.SetEnabled(false);
    // The delay that ended is the one to mark, even when the operator has moved on since.
    const int row = show_.ValidRow(s.DelayRow) ? s.DelayRow : show_.CurrentRow();
    show_.ColourRow(row, ShowColour::DelayDone);
    // The delay row no longer counts as running, so the tick stops counting it down.
    if (show_.ValidRow(row)) show_.Cues().Runtime().CueRunning[static_cast<std::size_t>(row)] = false;
    // Reset so the next delay end falls back to the current row unless a new delay row is set.
    s.DelayRow = -1;
    BumpRow(true);
}

void RunTimer::LoopTimerTimer() {
    show_.LoopTimer.SetEnabled(false);
    show_.Go().PlayaFile(QStringLiteral("loop"), false);
}

void RunTimer::ArmClock(int targetMinutes, int nowMinutes) {
    ShowState& s = show_.State();
    if (s.EditActive || s.StoppingAll) return;
    s.ClockMinutesToWait = targetMinutes - nowMinutes;
    // Example: target 30 and now 1410 give -1380, plus 1440 is 60 minutes.
    if (s.ClockMinutesToWait < 0) s.ClockMinutesToWait += kMinutesPerDay;
    s.ClockMinuteCount = 0;
}

void RunTimer::Clock1MinuteChange() {
    ShowState& s = show_.State();
    if (!s.ClockArmed) return;
    ++s.ClockMinuteCount;
    // A wait of 0 fires on the first minute event. The trigger is disarmed and TimelineSourceRow
    // cleared before the cue plays.
    if (s.ClockMinuteCount >= s.ClockMinutesToWait) {
        s.ClockArmed = false;
        s.TimelineSourceRow = -1;
        show_.Go().PlayaFile(QStringLiteral("wallwait"), false);
    }
}

}  // namespace nv
