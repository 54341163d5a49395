/*
 * Checks LevelMeterFeed against an offline ToneMixer. MeterValue maps a peak level to a 0–99
 * reading, and each vuTimer1Timer tick reads the mixer's left and right peaks into Left, Right and
 * onLevels. A mixer that stops, pauses, ends or is freed, or a handle function that returns 0,
 * leaves the feed inactive at zero.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TestEventLoop.h"
#include "ToneMixer.h"
#include "show/LevelMeterFeed.h"

using namespace nv;
using nv::test::ToneMixer;

namespace {

// A reading is the level divided by 328, rounded down: 16384 gives 49.95, so 49; 32471 gives
// 98.99, so 98; 32472 is exactly 99; 32768 gives 99.9, so still 99.
TEST(LevelMeterFeedTest, MeterValueCountsWholeStepsOf328) {
    const struct {
        audio::DWORD level;
        int meter;
    } cases[] = {{0, 0}, {327, 0}, {328, 1}, {16384, 49}, {32471, 98}, {32472, 99}, {32767, 99}, {32768, 99}};
    for (const auto& c : cases)
        EXPECT_EQ(LevelMeterFeed::MeterValue(c.level), c.meter) << c.level;
}

// The 32767 tone is scaled by the gains, so 0.5 peaks near 16383 (49.9 steps) and 0.25 near 8192
// (24.97 steps); the ranges accept either neighbouring step. One manual tick must report exactly
// once, with the pair Left and Right hold.
TEST(LevelMeterFeedTest, ShowsTheLeftAndRightPeaksOfThePlayingMixer) {
    nv::test::TestApplication app;
    const struct {
        float left, right;
        int minLeft, maxLeft, minRight, maxRight;
    } cases[] = {
        // Twice full scale peaks at the level's ceiling of 32768.
        {2.0f, 0.5f, 99, 99, 49, 50},
        {0.5f, 1.0f, 49, 50, 99, 99},
        {0.0f, 0.25f, 0, 0, 24, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right);
        ToneMixer tone(32767, c.left, c.right);
        tone.Render(0.1);
        LevelMeterFeed feed;
        std::vector<std::pair<int, int>> told;
        feed.onLevels = [&](int l, int r) { told.emplace_back(l, r); };
        feed.Start(tone.mixer);
        feed.vuTimer1Timer();
        EXPECT_TRUE(feed.Active());
        EXPECT_GE(feed.Left(), c.minLeft);
        EXPECT_LE(feed.Left(), c.maxLeft);
        EXPECT_GE(feed.Right(), c.minRight);
        EXPECT_LE(feed.Right(), c.maxRight);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.back(), std::make_pair(feed.Left(), feed.Right()));
        feed.Stop();
    }
}

// The tone lasts 0.4 s and 0.1 s has played, so rendering 0.6 s more runs the mixer past its end.
// The last case leaves the mixer playing but makes the handle function return 0.
TEST(LevelMeterFeedTest, StopsAndFallsToZeroWhenTheMixerNoLongerPlays) {
    nv::test::TestApplication app;
    const struct {
        const char* how;
        std::function<void(ToneMixer&, audio::DWORD& current)> end;
    } cases[] = {
        {"stopped", [](ToneMixer& t, audio::DWORD&) { audio::ChannelStop(t.mixer); }},
        {"paused", [](ToneMixer& t, audio::DWORD&) { audio::ChannelPause(t.mixer); }},
        {"played to its end", [](ToneMixer& t, audio::DWORD&) { t.Render(0.6); }},
        {"freed", [](ToneMixer& t, audio::DWORD&) { audio::StreamFree(t.mixer); }},
        {"row without a mixer", [](ToneMixer&, audio::DWORD& current) { current = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ToneMixer tone(32767, 1.0f, 1.0f, 0.4);
        tone.Render(0.1);
        audio::DWORD current = tone.mixer;
        LevelMeterFeed feed;
        std::vector<std::pair<int, int>> told;
        feed.onLevels = [&](int l, int r) { told.emplace_back(l, r); };
        feed.Start([&current] { return current; });
        feed.vuTimer1Timer();
        ASSERT_EQ(feed.Left(), 99);
        c.end(tone, current);
        feed.vuTimer1Timer();
        EXPECT_FALSE(feed.Active());
        EXPECT_EQ(feed.Left(), 0);
        EXPECT_EQ(feed.Right(), 0);
        EXPECT_EQ(told.back(), std::make_pair(0, 0));
    }
}

// Without manual ticks only the feed's own timer moves the readings, and after the stop that timer
// must deactivate the feed itself.
TEST(LevelMeterFeedTest, ItsTimerFeedsUntilTheMixerStops) {
    nv::test::TestApplication app;
    ToneMixer tone(16384, 1.0f, 1.0f);
    tone.Render(0.1);
    LevelMeterFeed feed;
    feed.Start(tone.mixer);
    // Generous waits: the ticks come every 45 ms, the checks allow seconds.
    EXPECT_TRUE(nv::test::PumpUntil([&] { return feed.Left() == 49 && feed.Right() == 49; }));
    audio::ChannelStop(tone.mixer);
    EXPECT_TRUE(nv::test::PumpUntil([&] { return !feed.Active(); }));
    EXPECT_EQ(feed.Left(), 0);
    EXPECT_EQ(feed.Right(), 0);
}

}  // namespace
