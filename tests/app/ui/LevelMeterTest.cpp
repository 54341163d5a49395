/*
 * Tests the meter in two layers. LevelMeterBars is a plain struct whose fields give size,
 * orientation, pitch, position, maximum and break, and whose methods count bars, round levels and
 * pick the lit and high bars. TRLed is the widget that keeps such a struct, refuses setter values
 * it cannot show and paints the bars the struct describes. Bar 1 is the top bar of a vertical
 * meter and the leftmost bar of a horizontal one.
 */
#include <QImage>

#include "UiTestSupport.h"
#include "app/ui/LevelMeter.h"

using namespace nv;

namespace {

// Halves go to the even neighbour, so 5/2 = 2.5 gives 2 and 7/2 = 3.5 gives 4; other fractions
// round to the nearest value, and negatives mirror positives.
TEST(LevelMeterBarsTest, RoundsHalvesToTheEvenNeighbour) {
    const struct {
        std::int64_t num, den, rounded;
    } cases[] = {{5, 2, 2}, {7, 2, 4}, {1150, 100, 12}, {450, 100, 4}, {805, 100, 8},
                 {2, 3, 1}, {1, 3, 0}, {-5, 2, -2},     {-7, 2, -4},   {0, 7, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(LevelMeterBars::RoundHalfEven(c.num, c.den), c.rounded) << c.num << "/" << c.den;
}

// The count uses the height when vertical and the width when horizontal; every case matches
// (length − 2) / pitch rounded down, e.g. (121 − 2) / 5 = 23, and a zero pitch gives no bars.
TEST(LevelMeterBarsTest, BarCountFollowsTheLengthAlongTheMeter) {
    const struct {
        MeterOrientation o;
        int width, height, barSize, count;
    } cases[] = {
        {MeterOrientation::Vertical, 25, 121, 5, 23},   {MeterOrientation::Vertical, 25, 152, 5, 30},
        {MeterOrientation::Horizontal, 152, 25, 5, 30}, {MeterOrientation::Horizontal, 25, 152, 5, 4},
        {MeterOrientation::Vertical, 25, 152, 7, 21},   {MeterOrientation::Vertical, 25, 1, 5, 0},
        {MeterOrientation::Vertical, 25, 152, 0, 0},
    };
    for (const auto& c : cases) {
        LevelMeterBars b;
        b.orientation = c.o;
        b.width = c.width;
        b.height = c.height;
        b.barSize = c.barSize;
        EXPECT_EQ(b.Count(), c.count) << c.width << "x" << c.height << " pitch " << c.barSize;
    }
}

TEST(LevelMeterBarsTest, PositionLightsBarsFromTheBottom) {
    // 23 bars; 30 bars on the default 152-pixel meter, where halves meet the even rule.
    const struct {
        int height, position, maxValue, lit;
    } cases[] = {
        {121, 50, 100, 12},                                           // 11.5 bars
        {121, 0, 100, 0},   {121, 100, 100, 23}, {121, 99, 100, 23},  // 22.77 bars
        {152, 5, 100, 2},                                             // 1.5 bars
        {152, 15, 100, 4},                                            // 4.5 bars
        {152, 1, 200, 0},                                             // 0.5 % rounds to 0 %
        {152, 3, 200, 1},                                             // 1.5 % is 2 %: 0.6 bars
        {152, 50, 0, 0},
    };
    for (const auto& c : cases) {
        LevelMeterBars b;
        b.height = c.height;
        b.position = c.position;
        b.maxValue = c.maxValue;
        SCOPED_TRACE(testing::Message() << c.height << " " << c.position << "/" << c.maxValue);
        EXPECT_EQ(b.LitCount(), c.lit);
        const int count = b.Count();
        for (int i = 1; i <= count; ++i)
            EXPECT_EQ(b.InPos(i), i > count - c.lit) << i;
    }
}

TEST(LevelMeterBarsTest, TopBarsAboveTheBreakAreHigh) {
    const struct {
        int height, breakPos;
        int highBars;
    } cases[] = {
        {121, 35, 7},  // 23 × 0.35 = 8.05: bars 1..7
        {152, 35, 9},  // 10.5 rounds to 10: bars 1..9
        {152, 0, 0},  {152, 100, 29}, {152, 154, 30},
    };
    for (const auto& c : cases) {
        LevelMeterBars b;
        b.height = c.height;
        b.breakPos = c.breakPos;
        SCOPED_TRACE(testing::Message() << c.height << " break " << c.breakPos);
        int high = 0;
        for (int i = 1; i <= b.Count(); ++i) {
            high += b.InHighZone(i);
            // The high zone is one block at the top.
            if (i > 1) {
                // A bar in the high zone must have the bar above it in the zone too.
                EXPECT_FALSE(b.InHighZone(i) && !b.InHighZone(i - 1)) << i;
            }
        }
        EXPECT_EQ(high, c.highBars);
    }
}

TEST(LevelMeterBarsTest, UnlitBarsKeepAThirdOfEachComponent) {
    // Each component is divided by three and truncated: 255 gives 0x55, and 10, 20 and 32 give 3,
    // 6 and 10.
    EXPECT_EQ(LevelMeterBars::Dimmed(QColor(0, 255, 0)), QColor(0, 0x55, 0));
    EXPECT_EQ(LevelMeterBars::Dimmed(QColor(255, 0, 0)), QColor(0x55, 0, 0));
    EXPECT_EQ(LevelMeterBars::Dimmed(QColor(10, 20, 32)), QColor(3, 6, 10));
}

TEST(LevelMeterTest, StartsWithItsDefaults) {
    nv::test::EnsureApplication();
    TRLed led;
    // 152 pixels at a pitch of 5 give the 30 bars checked last.
    EXPECT_EQ(led.size(), QSize(25, 152));
    EXPECT_EQ(led.Orientation(), MeterOrientation::Vertical);
    EXPECT_EQ(led.ColorLow(), QColor(0, 255, 0));
    EXPECT_EQ(led.ColorHi(), QColor(255, 0, 0));
    EXPECT_EQ(led.BackColor(), QColor(0, 0, 0));
    EXPECT_EQ(led.MaxValue(), 100);
    EXPECT_EQ(led.BarSize(), 5);
    EXPECT_EQ(led.BreakPos(), 35);
    EXPECT_EQ(led.Position(), 0);
    EXPECT_EQ(led.BarCount(), 30);
}

TEST(LevelMeterTest, SettersKeepOnlyValuesTheMeterCanShow) {
    nv::test::EnsureApplication();
    TRLed led;
    led.resize(25, 121);
    led.SetPosition(50);
    // A position above the maximum is refused and the old one kept, while the maximum itself is
    // accepted.
    led.SetPosition(101);
    EXPECT_EQ(led.Position(), 50);
    led.SetPosition(100);
    EXPECT_EQ(led.Position(), 100);

    // Break positions up to 154 are kept; 155 is refused.
    led.SetBreakPos(155);
    EXPECT_EQ(led.BreakPos(), 35);
    led.SetBreakPos(154);
    EXPECT_EQ(led.BreakPos(), 154);

    // Vertical: the pitch must stay below the height less 4.
    led.SetBarSize(117);
    EXPECT_EQ(led.BarSize(), 5);
    led.SetBarSize(0);
    EXPECT_EQ(led.BarSize(), 5);
    // 116 is the largest pitch below 121 − 4, and it leaves room for a single bar.
    led.SetBarSize(116);
    EXPECT_EQ(led.BarSize(), 116);
    EXPECT_EQ(led.BarCount(), 1);

    // Turning the meter swaps its width and height; then the width limits the pitch.
    led.SetOrientation(MeterOrientation::Horizontal);
    EXPECT_EQ(led.size(), QSize(121, 25));
    // Now 121 is the width, so 117 is refused again and 116 stays.
    led.SetBarSize(117);
    EXPECT_EQ(led.BarSize(), 116);
    led.SetBarSize(5);
    EXPECT_EQ(led.BarCount(), 23);
    // Setting the orientation the meter already has does not swap the size back.
    led.SetOrientation(MeterOrientation::Horizontal);
    EXPECT_EQ(led.size(), QSize(121, 25));

    // A lower maximum leaves the position that is now above it; later positions must fit.
    led.SetMaxValue(50);
    EXPECT_EQ(led.MaxValue(), 50);
    led.SetPosition(60);
    EXPECT_EQ(led.Position(), 100);
    led.SetPosition(25);
    EXPECT_EQ(led.Position(), 25);
    // 25 of 50 is 50 %, and half of 23 bars is 11.5, which rounds to the even 12.
    EXPECT_EQ(led.Bars().LitCount(), 12);
}

// The colour painted at the middle of each listed bar.
struct PaintedBar {
    int bar;
    QRgb colour;
};

void ExpectPainted(TRLed& led, const std::vector<PaintedBar>& bars) {
    // Converting to RGB32 lets pixels be read as plain RGB values once the alpha is masked off.
    const QImage image = led.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), led.size());
    const LevelMeterBars geometry = led.Bars();
    for (const auto& b : bars) {
        const QPoint centre = geometry.Painted(b.bar).rect.center();
        EXPECT_EQ(image.pixel(centre) & 0xFFFFFF, b.colour & 0xFFFFFF)
            << "bar " << b.bar << " at " << centre.x() << "," << centre.y() << " is " << std::hex
            << image.pixel(centre);
    }
    // The border and the gap after the first bar show the background.
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0u);
    const QRect first = geometry.Painted(1).rect;
    // The gap lies below bar 1 on a vertical meter and to its right on a horizontal one, where the
    // next bar follows.
    const QPoint gap = led.Orientation() == MeterOrientation::Vertical
                           ? QPoint(first.center().x(), first.bottom() + 1)
                           : QPoint(first.right() + 1, first.center().y());
    EXPECT_EQ(image.pixel(gap) & 0xFFFFFF, 0u);
}

TEST(LevelMeterTest, PaintsLitAndDimmedBarsInBothDirections) {
    nv::test::EnsureApplication();
    constexpr QRgb lime = 0x00FF00, red = 0xFF0000, dimLime = 0x005500, dimRed = 0x550000;
    TRLed led;
    led.resize(25, 121);
    led.SetPosition(50);
    {
        SCOPED_TRACE("vertical");
        // Bars 1..7 high, 12..23 lit.
        ExpectPainted(led, {{1, dimRed}, {7, dimRed}, {8, dimLime}, {11, dimLime}, {12, lime}, {23, lime}});
        // At full position every bar is lit, so the high zone turns bright red and the rest bright
        // lime.
        led.SetPosition(100);
        ExpectPainted(led, {{1, red}, {7, red}, {8, lime}});
    }
    led.SetOrientation(MeterOrientation::Horizontal);
    led.SetPosition(50);
    {
        SCOPED_TRACE("horizontal");
        // Filled from the left: bars 1..12 lit; the high zone counts from the right end.
        ExpectPainted(led, {{1, lime}, {12, lime}, {13, dimLime}, {15, dimLime}, {16, dimRed}, {23, dimRed}});
        led.SetPosition(100);
        ExpectPainted(led, {{15, lime}, {16, red}, {23, red}});
    }
}

}  // namespace
