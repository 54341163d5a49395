// The show timer and the clock's events: counting, pausing and resuming, the display control of
// DMX cues, and minute events that come once per minute however late the ticks are.
#include <gtest/gtest.h>

#include "show/ShowClock.h"

namespace nv {
namespace {

// Ticks four times a second from `from` for `seconds`.
void TickFor(ShowClock& c, QTime& now, int seconds) {
    for (int i = 0; i < seconds * 4; ++i) {
        now = now.addMSecs(250);
        c.Tick(now);
    }
}

TEST(ShowClockTest, TimerPausesAndResumesWhereItWas) {
    ShowClock c;
    QTime now(20, 0, 0);
    c.Tick(now);
    c.StartTimer1Click();
    EXPECT_TRUE(c.ShowTimerShown());
    TickFor(c, now, 65);
    c.PauseTimer1Click();
    TickFor(c, now, 10);
    EXPECT_EQ(c.pDisplay(), "00:01:05");
    c.ResumeTimer1Click();
    TickFor(c, now, 3600);
    EXPECT_EQ(c.pDisplay(), "01:01:05");
    c.Wallclock1Click();
    EXPECT_FALSE(c.ShowTimerShown());
    c.EndTimer1Click();  // shows the count again without touching it
    EXPECT_EQ(c.pDisplay(), "01:01:05");
}

TEST(ShowClockTest, DmxDisplayControl) {
    struct Case {
        int which;
        bool runningBefore, runningAfter, shownAfter;
        int secondsAfter;
    } cases[] = {
        {255, false, true, true, 0},  {127, true, false, true, 42}, {126, false, true, true, 42},
        {128, true, false, true, 42}, {0, true, true, false, 42},   {64, true, true, true, 42},
    };
    for (const Case& k : cases) {
        ShowClock c;
        c.EndTimer1Click();
        c.ShowTimerSeconds = 42;
        c.ShowTimerRunning = k.runningBefore;
        c.timedisplay(k.which);
        EXPECT_EQ(c.ShowTimerRunning, k.runningAfter) << k.which;
        EXPECT_EQ(c.ShowTimerShown(), k.shownAfter) << k.which;
        EXPECT_EQ(c.ShowTimerSeconds, k.secondsAfter) << k.which;
    }
}

TEST(ShowClockTest, MinuteEventsComeOncePerMinuteChange) {
    ShowClock c;
    int minutes = 0;
    c.onMinute = [&] { ++minutes; };
    QTime now(20, 14, 58);
    c.Tick(now);  // the first tick only sets the clock
    TickFor(c, now, 1);
    EXPECT_EQ(minutes, 0);
    TickFor(c, now, 2);
    EXPECT_EQ(minutes, 1);
    now = now.addSecs(150);  // a blocked loop: one late tick
    c.Tick(now);
    EXPECT_EQ(minutes, 2);
    c.Tick(QTime(23, 59, 59));
    c.Tick(QTime(0, 0, 0));  // midnight is a minute change too
    EXPECT_EQ(minutes, 4);
}

}  // namespace
}  // namespace nv
