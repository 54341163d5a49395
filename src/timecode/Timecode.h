#pragma once
// SMPTE time code as the show uses it: hours, minutes, seconds and frames at 24, 25, 29.97 drop
// frame or 30 frames per second, and positions on a time code line as frame counts.
//
// A position is a count of frames since 00:00:00:00 (a double, so a reader can place it between
// frames). At 29.97 drop frame the labels skip frames 0 and 1 of every minute except each tenth,
// so 01:00:00;00 is frame 107892 and lies 3600.0036 s after midnight on the real clock.
//
// Threads: any; pure.
#include <QString>
#include <cstdint>
#include <optional>

namespace nv {

enum class TimecodeRate { Fps24, Fps25, Fps2997Drop, Fps30 };

struct Timecode {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool operator==(const Timecode&) const = default;
};

// Frames in one nominal second (24, 25, 30, 30).
int NominalFps(TimecodeRate rate);
// Frames in one real second (24, 25, 30000/1001, 30).
double RealFps(TimecodeRate rate);
bool IsDropFrame(TimecodeRate rate);
// "24", "25", "29.97df", "30".
QString RateText(TimecodeRate rate);
// Reads "24", "25", "29.97", "29.97df", "2997", "30" (blanks and case ignored).
std::optional<TimecodeRate> ParseRate(const QString& text);

// Whether the label exists at the rate (frames below the rate, no dropped label).
bool ValidTimecode(const Timecode& tc, TimecodeRate rate);
// Frame count of a label; labels dropped at 29.97 count as the next frame that exists.
std::int64_t FrameNumber(const Timecode& tc, TimecodeRate rate);
// The label of a frame count (wrapped into one day).
Timecode TimecodeOf(std::int64_t frame, TimecodeRate rate);
// Frames in 24 hours.
std::int64_t FramesPerDay(TimecodeRate rate);

inline double SecondsOfFrames(double frames, TimecodeRate rate) {
    return frames / RealFps(rate);
}
inline double FramesOfSeconds(double seconds, TimecodeRate rate) {
    return seconds * RealFps(rate);
}

// "hh:mm:ss:ff" (";" before the frames at drop frame).
QString TimecodeText(const Timecode& tc, TimecodeRate rate);
// Reads "hh:mm:ss:ff", also with ";" or "." before the frames; "hh:mm:ss" means frame 0. Checks
// the ranges of hours, minutes and seconds; frames are checked against a rate by ValidTimecode.
std::optional<Timecode> ParseTimecode(const QString& text);

}  // namespace nv
