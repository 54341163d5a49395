/*
 * Converts between time code labels and frame counts at four rates, and to and from text. Drop
 * frame is handled by counting labels at a nominal 30 and subtracting two per minute not divisible
 * by ten. TimecodeOf reverses this by adding the dropped labels back before splitting the count,
 * after wrapping it into one day with FramesPerDay.
 */
#include "timecode/Timecode.h"

#include <QRegularExpression>
#include <cmath>

namespace nv {
namespace {
constexpr std::int64_t kDropFramesPer10Minutes = 17982;  // 10 × 60 × 30 − 9 × 2
constexpr std::int64_t kDropFramesPerMinute = 1798;      // 60 × 30 − 2
}  // namespace

int NominalFps(TimecodeRate rate) {
    switch (rate) {
        case TimecodeRate::Fps24: return 24;
        case TimecodeRate::Fps25: return 25;
        // Both 29.97 drop frame and 30 label 30 frames per nominal second.
        default: return 30;
    }
}

double RealFps(TimecodeRate rate) {
    return rate == TimecodeRate::Fps2997Drop ? 30000.0 / 1001.0 : NominalFps(rate);
}

bool IsDropFrame(TimecodeRate rate) {
    return rate == TimecodeRate::Fps2997Drop;
}

QString RateText(TimecodeRate rate) {
    switch (rate) {
        case TimecodeRate::Fps24: return QStringLiteral("24");
        case TimecodeRate::Fps25: return QStringLiteral("25");
        case TimecodeRate::Fps2997Drop: return QStringLiteral("29.97df");
        case TimecodeRate::Fps30: return QStringLiteral("30");
    }
    return {};
}

std::optional<TimecodeRate> ParseRate(const QString& text) {
    // " 29.97 DF " becomes "29.97df"; a bare "29.97" also means drop frame.
    const QString t = text.trimmed().toLower().remove(QLatin1Char(' '));
    if (t == QLatin1String("24")) return TimecodeRate::Fps24;
    if (t == QLatin1String("25")) return TimecodeRate::Fps25;
    if (t == QLatin1String("29.97") || t == QLatin1String("29.97df") || t == QLatin1String("2997") ||
        t == QLatin1String("30df"))
        return TimecodeRate::Fps2997Drop;
    if (t == QLatin1String("30")) return TimecodeRate::Fps30;
    return std::nullopt;
}

bool ValidTimecode(const Timecode& tc, TimecodeRate rate) {
    if (tc.hours < 0 || tc.hours > 23 || tc.minutes < 0 || tc.minutes > 59 || tc.seconds < 0 ||
        tc.seconds > 59 || tc.frames < 0 || tc.frames >= NominalFps(rate))
        return false;
    // Labels 00 and 01 at second 0 of a minute not divisible by ten do not exist.
    return !(IsDropFrame(rate) && tc.seconds == 0 && tc.frames < 2 && tc.minutes % 10 != 0);
}

std::int64_t FrameNumber(const Timecode& tc, TimecodeRate rate) {
    const std::int64_t fps = NominalFps(rate);
    const std::int64_t minutes = tc.hours * 60 + tc.minutes;
    std::int64_t n = (minutes * 60 + tc.seconds) * fps + tc.frames;
    if (IsDropFrame(rate)) {
        // Two labels are dropped per minute except every tenth: 01:00:00;00 gives 108000 − 2 × (60
        // − 6) = 107892.
        n -= 2 * (minutes - minutes / 10);
        // A dropped label names the first frame of its minute.
        if (tc.seconds == 0 && tc.frames < 2 && tc.minutes % 10 != 0) n += 2 - tc.frames;
    }
    return n;
}

std::int64_t FramesPerDay(TimecodeRate rate) {
    return IsDropFrame(rate) ? 144 * kDropFramesPer10Minutes : std::int64_t{86400} * NominalFps(rate);
}

Timecode TimecodeOf(std::int64_t frame, TimecodeRate rate) {
    const std::int64_t day = FramesPerDay(rate);
    frame %= day;
    // % keeps the sign, so −1 becomes the last frame of the day.
    if (frame < 0) frame += day;
    if (IsDropFrame(rate)) {
        // Put the dropped labels back, then count as at 30.
        const std::int64_t tens = frame / kDropFramesPer10Minutes;
        const std::int64_t rest = frame % kDropFramesPer10Minutes;
        frame += 18 * tens;
        // The first minute of a ten-minute block keeps all 1800 labels and each later minute has
        // 1798, so minute k begins at rest 2 + 1798k. Frame 1800 gains 2 and reads 00:01:00;02,
        // while frame 1799 stays 00:00:59;29.
        if (rest >= 2) frame += 2 * ((rest - 2) / kDropFramesPerMinute);
    }
    const std::int64_t fps = NominalFps(rate);
    Timecode tc;
    tc.frames = static_cast<int>(frame % fps);
    const std::int64_t s = frame / fps;
    tc.seconds = static_cast<int>(s % 60);
    tc.minutes = static_cast<int>((s / 60) % 60);
    tc.hours = static_cast<int>((s / 3600) % 24);
    return tc;
}

QString TimecodeText(const Timecode& tc, TimecodeRate rate) {
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(tc.hours) + QLatin1Char(':') + two(tc.minutes) + QLatin1Char(':') + two(tc.seconds) +
           (IsDropFrame(rate) ? QLatin1Char(';') : QLatin1Char(':')) + two(tc.frames);
}

std::optional<Timecode> ParseTimecode(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2}):(\\d{1,2})(?:[:;.](\\d{1,2}))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    Timecode tc{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                m.captured(4).isEmpty() ? 0 : m.captured(4).toInt()};
    // 29 is the bound at every rate; the rate's own limit is left to ValidTimecode.
    if (tc.hours > 23 || tc.minutes > 59 || tc.seconds > 59 || tc.frames > 29) return std::nullopt;
    return tc;
}

}  // namespace nv
