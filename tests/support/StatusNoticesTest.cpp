/*
 * Drives StatusNotices with a hand-moved clock. Posts of one kind inside the hold time are folded
 * into the notice already shown and counted, while other kinds pass at once. The tests also check
 * that the recent list is capped to the newest entries and that long or multi-line texts become
 * one short row.
 */
#include "support/StatusNotices.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

struct FakeClock {
    std::int64_t now = 1000;
    // The lambda captures this, so the FakeClock must outlive the StatusNotices it feeds.
    StatusNotices::Clock Fn() {
        return [this] { return now; };
    }
};

TEST(StatusNoticesTest, RepeatsOfAKindFoldWithinTheHoldAndShowAgainAfterIt) {
    FakeClock clock;
    // Hold of 3000 ms. The 500 repeats are 1 ms apart, so all fall inside it and only the first
    // Post returns true.
    StatusNotices notices(clock.Fn(), 3000);
    int changes = 0;
    notices.onChanged = [&](const StatusNotice&) { ++changes; };

    EXPECT_TRUE(notices.Post("video", "Main Video player is Disconnected."));
    for (int i = 0; i < 500; ++i) {
        clock.now += 1;
        EXPECT_FALSE(notices.Post("video", "error"));
    }
    ASSERT_EQ(notices.Recent().size(), 1u);
    EXPECT_EQ(notices.Recent().front().folded, 500);
    EXPECT_EQ(StatusNotices::RowText(notices.Recent().front()), "Main Video player is Disconnected. (+500 more)");
    // Count includes folded posts: 1 shown plus 500 folded gives 501.
    EXPECT_EQ(notices.Count("video"), 501);

    // Another kind is not held by the first.
    EXPECT_TRUE(notices.Post("osc", "\"goto 9\" could not be recognized"));
    EXPECT_EQ(notices.Recent().front().kind, "osc");

    clock.now += 3000;
    EXPECT_TRUE(notices.Post("video", "Video Player NOT found!"));
    ASSERT_EQ(notices.Recent().size(), 3u);
    EXPECT_EQ(notices.Recent().front().text, "Video Player NOT found!");
    EXPECT_EQ(notices.Recent().front().folded, 0);
    // 503 is 1 first post, plus 500 folds, plus the osc post, plus the new video row, so every
    // folded post also fires onChanged.
    EXPECT_EQ(changes, 503);
}

TEST(StatusNoticesTest, KeepsTheLatestOnlyAndCapsTextsAPeerChose) {
    FakeClock clock;
    // A hold of 0 turns folding off, even for one kind 10 ms apart. The third argument keeps only
    // the 3 newest, so 9, 8 and 7 remain.
    StatusNotices notices(clock.Fn(), 0, 3);
    for (int i = 0; i < 10; ++i) {
        clock.now += 10;
        notices.Post("web", QString::number(i));
    }
    ASSERT_EQ(notices.Recent().size(), 3u);
    EXPECT_EQ(notices.Recent().front().text, "9");
    EXPECT_EQ(notices.Recent().back().text, "7");

    notices.Post("web", QString(64000, QLatin1Char('m')));
    EXPECT_LT(notices.Recent().front().text.size(), 400);
    notices.Post("web", "first line\n\rsecond line\r\nthird");
    // Line breaks become spaces in the row: "\n\r" is expected to give one space and "\r\n" two.
    EXPECT_EQ(StatusNotices::RowText(notices.Recent().front()), "first line second line  third");
}

}  // namespace
}  // namespace nv
