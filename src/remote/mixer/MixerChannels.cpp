/*
 * Turns a mixer cue's text into per-channel states. The constructor fixes each channel's OSC
 * prefix once. ParseMutes resets the chosen range to "0" and switches the named channels on
 * through SetOn. State and Prefix hand the texts out, with an empty result outside 1..32.
 */
#include "remote/mixer/MixerChannels.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace nv {
namespace {

// A whole number as the operator wrote it (an optional sign, decimal digits); nothing else.
std::optional<long long> WholeNumber(const QString& text) {
    bool ok = false;
    // toLongLong fails on an empty or non-digit item, so "", "1,,2" and "3a" all end ParseMutes
    // with false.
    const long long value = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

MixerChannels::MixerChannels() {
    // Field width 2 with a '0' fill: channel 5 gives "/ch/05/mix/on ,i ".
    for (int c = 1; c <= kChannels; ++c)
        prefix_[c - 1] = QStringLiteral("/ch/%1/mix/on ,i ").arg(c, 2, 10, QLatin1Char('0'));
}

QString MixerChannels::State(int channel) const {
    return Valid(channel) ? state_[channel - 1] : QString();
}

QString MixerChannels::Prefix(int channel) const {
    return Valid(channel) ? prefix_[channel - 1] : QString();
}

void MixerChannels::SetOn(long long from, long long to) {
    // A range written backwards ("6-2") names no channel.
    from = std::max<long long>(from, 1);
    to = std::min<long long>(to, kChannels);
    for (long long c = from; c <= to; ++c)
        state_[c - 1] = QStringLiteral("1");
}

bool MixerChannels::ParseMutes(const QString& text, int mixerStart, int mixerEnd) {
    raw_ = false;
    // The raw test comes before the range reset, so a raw cue leaves the last channel states as
    // they were.
    if (text.startsWith(QLatin1Char('/')) && text.contains(QLatin1String(" ,"))) {
        raw_ = true;
        return true;
    }

    const bool touch = mixerEnd > 0;
    if (touch) {
        for (int c = std::max(mixerStart, 1); c <= std::min(mixerEnd, kChannels); ++c)
            state_[c - 1] = QStringLiteral("0");
    }
    if (text.trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) return true;

    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString item = piece.trimmed();
        // Only a dash after the first character splits a range; "-3" takes the single-number path.
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        if (dash > 0) {
            const auto from = WholeNumber(item.left(dash));
            const auto to = WholeNumber(item.mid(dash + 1));
            if (!from || !to) return false;
            if (touch) SetOn(*from, *to);
        } else {
            // A leading "-" is a negative number, which names no channel.
            const auto n = WholeNumber(item);
            if (!n) return false;
            if (touch && *n >= 1 && *n <= kChannels) SetOn(*n, *n);
        }
    }
    return true;
}

}  // namespace nv
