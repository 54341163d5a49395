/*
 * Joins two meters and a LevelMeterFeed through EditorMeters: building it puts the first meter
 * back to its default break and low colour. Each vuTimer1Timer call then pushes the started
 * mixer's levels to the meters, a stopped channel drops them to zero, and a meter destroyed while
 * the feed runs no longer receives anything.
 */
#include <memory>

#include "../../show/ToneMixer.h"
#include "UiTestSupport.h"
#include "app/ui/EditorMeters.h"
#include "show/LevelMeterFeed.h"

using namespace nv;

namespace {

TEST(EditorMetersTest, MetersShowTheFeedOfAPlayingMixerAndFallWhenItStops) {
    nv::test::EnsureApplication();
    TRLed led1;
    auto led2 = std::make_unique<TRLed>();
    led1.SetBreakPos(50);
    led1.SetColorLow(QColor(0, 0, 255));
    LevelMeterFeed feed;
    EditorMeters meters(led1, *led2, feed);
    // The break of 50 and the blue low colour set above have been replaced by the defaults.
    EXPECT_EQ(led1.BreakPos(), 35);
    EXPECT_EQ(led1.ColorLow(), QColor(0, 255, 0));
    EXPECT_EQ(led2->ColorHi(), QColor(255, 0, 0));

    nv::test::ToneMixer tone(32767, 1.0f, 0.5f);
    tone.Render(0.1);
    feed.Start(tone.mixer);
    feed.vuTimer1Timer();
    EXPECT_EQ(led1.Position(), 99);
    EXPECT_GE(led2->Position(), 49);
    EXPECT_LE(led2->Position(), 50);

    audio::ChannelStop(tone.mixer);
    feed.vuTimer1Timer();
    EXPECT_EQ(led1.Position(), 0);
    EXPECT_EQ(led2->Position(), 0);

    // A meter closed with its window while the feed runs on is simply no longer fed.
    led2.reset();
    audio::ChannelPlay(tone.mixer, 0);
    tone.Render(0.1);
    feed.Start(tone.mixer);
    feed.vuTimer1Timer();
    EXPECT_EQ(led1.Position(), 99);
}

}  // namespace
