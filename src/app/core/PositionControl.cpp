/*
 * Reports the current cue's position span and carries out the jump when the slider is let go.
 * Current takes the video path when the show state marks a video cue, looking up that row's player
 * through PlayerOf and the player's reported position; otherwise it reads the show's current audio
 * channel. SeekTo follows the span's video flag rather than the show state, so it acts on the kind
 * of cue the span was built for.
 */
#include "app/core/PositionControl.h"

#include <cmath>

#include "app/core/MainShow.h"
#include "app/core/VideoControl.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueTable.h"
#include "editor/MediaDuration.h"
#include "support/Conversions.h"
#include "support/Log.h"
#include "video/VideoLink.h"
#include "video/VideoShow.h"

namespace nv {

video::Player PositionControl::PlayerOf(int row) const {
    const ShowControl& show = show_.Show();
    // A row outside the table, such as -1 with no current cue, gives an empty kind, which is still
    // passed to PlayerOfKind.
    const QString kind = row >= 0 && row < show.RowCount() ? show.Cell(CueCol::Kind, row) : QString();
    return video::VideoCues::PlayerOfKind(kind);
}

audio::DWORD PositionControl::State(audio::DWORD channel) {
    // A decoding stream counts as playing while it has data; whether the cue sounds is its
    // mixer's state.
    const audio::HSTREAM mixer = audio::Mixer_ChannelGetMixer(channel);
    // A channel that reports no mixer is asked for its own state.
    return audio::ChannelIsActive(mixer ? mixer : channel);
}

PositionSpan PositionControl::SoundSpan(double lengthSeconds, double positionSeconds) {
    // The range rounds and the value truncates: a length of 183.6 s and a position of 12.9 s give
    // range 184 and value 12. Negative inputs clamp to 0.
    return {static_cast<int>(std::lround(std::max(lengthSeconds, 0.0))),
            static_cast<int>(std::trunc(std::max(positionSeconds, 0.0))), false};
}

QString PositionControl::Text(int value, bool video) {
    // A video value is in tenths, so 125 shows as "12.5"; a sound value is whole seconds and goes
    // to MinutesSecondsText.
    return video ? QString::number(value / 10.0, 'f', 1) : MinutesSecondsText(value);
}

std::optional<PositionSpan> PositionControl::Current() const {
    ShowControl& show = show_.Show();
    if (show.State().VideoCue) {
        video::VideoShow* v = show_.Video().Videos();
        if (!v) return std::nullopt;
        const int row = show.CurrentRow();
        const video::VideoPlayerState& ps = v->State().Of(PlayerOf(row));
        // A position below 1 counts as not yet reported, so no span is shown.
        if (ps.position < 1) return std::nullopt;
        // The cue's own stop (";start,stop" in tenths), else the file's length.
        const QString file = row >= 0 && row < show.RowCount() ? show.Cell(CueCol::File, row) : QString();
        // Everything after the first ';' is split on ','. For example, "clip.mp4;20,350" gives
        // ["20","350"] and a stop of 350. A name without ';' gives a single empty entry, and so a
        // stop of 0.
        const QStringList times = file.section(QLatin1Char(';'), 1).split(QLatin1Char(','));
        int range = times.size() > 1 ? StrToIntSafe(times[1]) : 0;
        // A stop that is zero, unparsable, or at or above kNoPausePoint falls back to the duration
        // measured from the file part before the ';'.
        if (range <= 0 || range >= video::kNoPausePoint)
            range = static_cast<int>(MediaDurationTenths(file.section(QLatin1Char(';'), 0, 0)));
        // Taking the maximum keeps the value inside the range: with a stop of 350 and a reported
        // position of 362, the range becomes 362.
        return PositionSpan{std::max(range, ps.position), ps.position, true};
    }
    const audio::DWORD channel = show.Channels().CurrentChannel;
    // Only a playing channel gives a span; paused and stalled channels give nothing.
    if (!channel || State(channel) != audio::ACTIVE_PLAYING) return std::nullopt;
    const double length =
        audio::ChannelBytes2Seconds(channel, audio::ChannelGetLength(channel, audio::POS_BYTE));
    const double position =
        audio::ChannelBytes2Seconds(channel, audio::ChannelGetPosition(channel, audio::POS_BYTE));
    return SoundSpan(length, position);
}

bool PositionControl::Paused() const {
    const audio::DWORD channel = show_.Show().Channels().CurrentChannel;
    const audio::DWORD state = channel ? State(channel) : audio::ACTIVE_STOPPED;
    return state == audio::ACTIVE_PAUSED || state == audio::ACTIVE_STALLED;
}

void PositionControl::SeekTo(const PositionSpan& span, int value) {
    if (span.video) {
        video::VideoShow* v = show_.Video().Videos();
        // Without a video show or a link, the jump is dropped without a log entry.
        if (!v || !show_.Video().Link()) return;
        show_.Video().Link()->Send(PlayerOf(show_.Show().CurrentRow()),
                                   QStringLiteral("goto") + QString::number(value));
        return;
    }
    const audio::DWORD channel = show_.Show().Channels().CurrentChannel;
    // The conversion runs before the channel is checked. An all-bits-set result is treated as a
    // failed conversion, and every failure is logged with the engine's error code.
    const audio::QWORD bytes = audio::ChannelSeconds2Bytes(channel, value);
    if (!channel || bytes == static_cast<audio::QWORD>(-1) ||
        !audio::ChannelSetPosition(channel, bytes, audio::POS_BYTE))
        Log(QStringLiteral("Position window: the cue could not be moved to %1 s (error %2)")
                .arg(value)
                .arg(audio::ErrorGetCode()));
}

}  // namespace nv
