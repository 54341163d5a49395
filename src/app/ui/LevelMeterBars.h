#pragma once
// The arithmetic of the segmented bar meter (TRLed), kept apart from painting so every rule can be
// checked with numbers alone.
//
// Bars have a pitch of `barSize` pixels (the bar and a 2-pixel gap). Vertical meters number their
// bars 1..Count() from the top, light them from the bottom and draw the high colour in the top
// `breakPos` percent; horizontal meters fill from the left. Every rounding takes the nearest
// integer with halves going to the even neighbour, computed exactly in integers so that a value
// such as 23 × 50 / 100 = 11.5 is a true half and not a floating-point near miss.
//
// Threads: any (pure functions of the values given).
#include <QColor>
#include <QRect>
#include <cstdint>

namespace nv {

enum class MeterOrientation { Horizontal, Vertical };

struct LevelMeterBars {
    MeterOrientation orientation = MeterOrientation::Vertical;
    int width = 25;
    int height = 152;
    int barSize = 5;
    int position = 0;
    int maxValue = 100;
    int breakPos = 35;

    // num / den to the nearest integer, halves to the even neighbour; den must be positive.
    static std::int64_t RoundHalfEven(std::int64_t num, std::int64_t den);
    // An unlit bar: red, green and blue each divided by 3 (integer division); alpha kept.
    static QColor Dimmed(const QColor& c);

    // (height − 2) div barSize for a vertical meter, (width − 2) div barSize for a horizontal one;
    // never negative, 0 when barSize is 0.
    int Count() const;
    // position / maxValue as a whole percentage, held to 0..100 (nothing when maxValue ≤ 0).
    int Percent() const;
    // How many bars the position lights: Count() × Percent() / 100, rounded.
    int LitCount() const;
    // Bar number i (1-based from the top of a vertical meter) is lit when i > Count() − LitCount().
    bool InPos(int i) const;
    // Bar number i is in the high zone when i < Count() × breakPos / 100, rounded.
    bool InHighZone(int i) const;

    // What the k-th painted bar (1..Count(), top to bottom or left to right) looks like. A
    // horizontal meter asks the high-zone test with number Count() − k and the lit test with
    // Count() − k + 1, so that it fills from the left.
    struct Bar {
        QRect rect;
        bool high = false;
        bool lit = false;
    };
    Bar Painted(int k) const;
    // The colour of a painted bar: the high or low colour, dimmed when not lit.
    static QColor Colour(const Bar& bar, const QColor& low, const QColor& high);
};

}  // namespace nv
