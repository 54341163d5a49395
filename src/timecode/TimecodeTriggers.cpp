/*
 * Reads a cue's trigger from a tag in its name, and tells which of a sorted set of triggers the
 * position passed between calls to Advance. Set sorts and disarms. The first Advance after that,
 * or after a stop or a big jump, only arms at the position; later calls return the triggers
 * between last_ and the new position.
 */
#include "timecode/TimecodeTriggers.h"

#include <QRegularExpression>
#include <algorithm>

namespace nv {
namespace {
// Triggers exactly at the position a locate lands on still fire when the code runs from there.
constexpr double kJustBefore = 1e-6;
}  // namespace

std::optional<TimecodeTrigger> ParseTimecodeTrigger(const QString& name, TimecodeRate defaultRate,
                                                    QString* problem) {
    static const QRegularExpression tag(QStringLiteral("\\[\\s*TC\\s+([^\\]\\s]+)\\s*([^\\]]*)\\]"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = tag.match(name);
    if (!m.hasMatch()) return std::nullopt;
    const auto fail = [&](const QString& why) -> std::optional<TimecodeTrigger> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    TimecodeTrigger t;
    t.rate = defaultRate;
    // A rate written after the time wins; without one, a ';' in the time selects 29.97 drop-frame,
    // otherwise the show's default rate applies.
    if (!m.captured(2).trimmed().isEmpty()) {
        const auto rate = ParseRate(m.captured(2));
        if (!rate) return fail(QStringLiteral("'%1' is no time code rate (24, 25, 29.97df, 30)").arg(m.captured(2).trimmed()));
        t.rate = *rate;
    } else if (m.captured(1).contains(QLatin1Char(';'))) {
        t.rate = TimecodeRate::Fps2997Drop;
    }
    const auto tc = ParseTimecode(m.captured(1));
    if (!tc || !ValidTimecode(*tc, t.rate))
        return fail(QStringLiteral("'%1' is no time code at %2 fps").arg(m.captured(1), RateText(t.rate)));
    t.tc = *tc;
    t.seconds = SecondsOfFrames(static_cast<double>(FrameNumber(*tc, t.rate)), t.rate);
    return t;
}

void TimecodeTriggers::Set(std::vector<TimecodeTrigger> triggers) {
    triggers_ = std::move(triggers);
    // The sort is stable, so triggers at the same time keep the order they were given in.
    std::stable_sort(triggers_.begin(), triggers_.end(),
                     [](const TimecodeTrigger& a, const TimecodeTrigger& b) { return a.seconds < b.seconds; });
    armed_ = false;
}

void TimecodeTriggers::ArmAt(double seconds) {
    // Arming just before the position lets a trigger exactly there fire on the first forward step,
    // for example one at 10.0 after a locate to 10.0.
    last_ = seconds - kJustBefore;
    armed_ = true;
}

std::vector<int> TimecodeTriggers::Advance(double seconds, bool running) {
    std::vector<int> rows;
    if (!running || !armed_) {
        ArmAt(seconds);
        return rows;
    }
    if (seconds < last_ - kRearmBackSeconds || seconds > last_ + kMaxStepSeconds) {
        ArmAt(seconds);
        return rows;
    }
    // A step back of up to a second leaves last_ as it is, so triggers already passed do not fire
    // again when the code comes forward.
    if (seconds <= last_) return rows;
    const auto after = [](const TimecodeTrigger& t, double s) { return t.seconds <= s; };
    // With this predicate lower_bound finds the first trigger after last_: with last_ 10.0 and
    // triggers at 10.0, 10.5 and 11.0, a move to 10.5 returns only the 10.5 row.
    auto it = std::lower_bound(triggers_.begin(), triggers_.end(), last_, after);
    for (; it != triggers_.end() && it->seconds <= seconds; ++it)
        rows.push_back(it->row);
    last_ = seconds;
    return rows;
}

}  // namespace nv
