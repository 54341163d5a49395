/*
 * Holds the bar meter's arithmetic in integers only. Count gives the number of bars, Percent and
 * LitCount turn position into lit bars, and InHighZone places the break. Painted combines these
 * with each bar's rectangle, and Colour picks the fill. All rounding goes through RoundHalfEven.
 */
#include "app/ui/LevelMeterBars.h"

#include <algorithm>

namespace nv {

// Example: 1150 / 100 gives q 11, r 50. Twice r equals den and q is odd, so the result is 12. For
// −7 / 2, C++ gives q −3, r −1. This becomes q −4, r 1, and −3.5 rounds to the even −4.
std::int64_t LevelMeterBars::RoundHalfEven(std::int64_t num, std::int64_t den) {
    // Floor division first, so negative values round the same way as positive ones.
    std::int64_t q = num / den;
    std::int64_t r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    const std::int64_t twice = 2 * r;
    if (twice > den || (twice == den && (q % 2 != 0))) ++q;
    return q;
}

QColor LevelMeterBars::Dimmed(const QColor& c) {
    return QColor(c.red() / 3, c.green() / 3, c.blue() / 3, c.alpha());
}

int LevelMeterBars::Count() const {
    if (barSize <= 0) return 0;
    // Default 25 × 152 at pitch 5: (152 − 2) / 5 = 30 bars.
    const int span = (orientation == MeterOrientation::Vertical ? height : width) - 2;
    return std::max(0, span / barSize);
}

int LevelMeterBars::Percent() const {
    if (maxValue <= 0) return 0;
    const std::int64_t p = RoundHalfEven(static_cast<std::int64_t>(position) * 100, maxValue);
    return static_cast<int>(std::clamp<std::int64_t>(p, 0, 100));
}

int LevelMeterBars::LitCount() const {
    // Position 50 of 100 gives 50 %. 30 × 50 / 100 = 15 lit bars, so InPos lights numbers 16..30,
    // the lower half of a vertical meter.
    return static_cast<int>(RoundHalfEven(static_cast<std::int64_t>(Count()) * Percent(), 100));
}

bool LevelMeterBars::InPos(int i) const {
    return i > Count() - LitCount();
}

bool LevelMeterBars::InHighZone(int i) const {
    // At breakPos 35 with 30 bars, 10.5 rounds to 10, so bars 1..9 from the top take the high
    // colour.
    return i < RoundHalfEven(static_cast<std::int64_t>(Count()) * breakPos, 100);
}

LevelMeterBars::Bar LevelMeterBars::Painted(int k) const {
    Bar b;
    const int count = Count();
    // Pitch 5 gives bar 1 pixels 2..4 and bar 2 pixels 7..9. Each bar is 3 pixels with a 2-pixel
    // gap.
    const int lead = (k - 1) * barSize + 2;
    const int trail = k * barSize;  // exclusive
    if (orientation == MeterOrientation::Vertical) {
        b.rect = QRect(2, lead, width - 4, trail - lead);
        b.high = InHighZone(k);
        b.lit = InPos(k);
    } else {
        b.rect = QRect(lead, 2, trail - lead, height - 4);
        // Horizontal bar k = 1 asks number 29 (low) and number 30 (lit first). The high zone
        // therefore sits at the right and the fill starts at the left.
        b.high = InHighZone(count - k);
        b.lit = InPos(count - k + 1);
    }
    return b;
}

QColor LevelMeterBars::Colour(const Bar& bar, const QColor& low, const QColor& high) {
    const QColor& c = bar.high ? high : low;
    return bar.lit ? c : Dimmed(c);
}

}  // namespace nv
