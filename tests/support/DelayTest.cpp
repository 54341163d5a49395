#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "QtAppFixture.h"
#include "support/Delay.h"

namespace nv {
namespace {

class DelayTest : public test::QtAppTest {
  protected:
    void TearDown() override {
        SetApplicationTerminating(false);
        QtAppTest::TearDown();
    }
};

qint64 TimedDelay(int ms) {
    QElapsedTimer clock;
    clock.start();
    Delay(ms);
    return clock.elapsed();
}

TEST_F(DelayTest, WaitsAboutTheTimeWhileServingEvents) {
    bool timerRan = false;
    bool queuedCallRan = false;
    QTimer::singleShot(20, [&] { timerRan = true; });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { queuedCallRan = true; }, Qt::QueuedConnection);
    const qint64 elapsed = TimedDelay(100);
    EXPECT_GE(elapsed, 95);
    EXPECT_LT(elapsed, 1500);
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(queuedCallRan);
}

TEST_F(DelayTest, ReturnsAtOnceWhenTheApplicationIsTerminating) {
    SetApplicationTerminating();
    EXPECT_TRUE(ApplicationTerminating());
    EXPECT_LT(TimedDelay(3000), 1000);
}

TEST_F(DelayTest, EndsARunningDelayWhenTerminatingIsSetMeanwhile) {
    QTimer::singleShot(50, [] { SetApplicationTerminating(); });
    EXPECT_LT(TimedDelay(5000), 2500);
}

// DelayUntil: a condition met by an event ends the wait then; one never met ends it at the time
// given; terminating ends it at once (no spinning through the rest of the time).
TEST_F(DelayTest, DelayUntilEndsWithItsConditionItsTimeOrTerminating) {
    bool set = false;
    QTimer::singleShot(50, [&] { set = true; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(DelayUntil([&] { return set; }, 5000));
    EXPECT_LT(clock.elapsed(), 2500);

    clock.restart();
    EXPECT_FALSE(DelayUntil([] { return false; }, 100));
    EXPECT_GE(clock.elapsed(), 95);

    SetApplicationTerminating();
    clock.restart();
    int asked = 0;
    EXPECT_FALSE(DelayUntil([&] { return ++asked, false; }, 3000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(asked, 1);
}

// A Delay inside a handler of the application's loop ends with that loop, and so does one that
// starts after the quit request.
TEST_F(DelayTest, EndsWhenTheApplicationIsToldToQuit) {
    qint64 running = -1;
    qint64 afterQuit = -1;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(50, [] { QCoreApplication::quit(); });
        running = TimedDelay(5000);
        afterQuit = TimedDelay(5000);
    });
    QCoreApplication::exec();
    EXPECT_GE(running, 0);
    EXPECT_LT(running, 2500);
    EXPECT_GE(afterQuit, 0);
    EXPECT_LT(afterQuit, 1000);
}

TEST(DelayWithoutApplicationTest, SleepsWhenThereIsNoEventLoop) {
    // Once an application object has been destroyed, the process counts as closing down.
    if (QCoreApplication::instance() || QCoreApplication::closingDown())
        GTEST_SKIP() << "this process has had an application object";
    const qint64 elapsed = TimedDelay(60);
    EXPECT_GE(elapsed, 55);
    EXPECT_LT(elapsed, 1500);
}

}  // namespace
}  // namespace nv
