/*
 * Checks TSVATimer, whose periods run on a worker thread named "TSVATimer" and whose ticks reach
 * OnTimer on the owner thread only when that thread's Qt event loop runs. The tests cover which
 * changes restart the period, enabling twice, throwing handlers, disabling and destroying with a
 * tick still waiting, one late tick in place of a burst, a zero interval, and the worker's
 * priority. The worker thread and its nice value are found under /proc/self/task, so these helpers
 * work only on Linux. QtAppTest provides the application and the pump calls.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "QtAppFixture.h"
#include "support/TSVATimer.h"

namespace nv {
namespace {

using test::QtAppTest;

// Blocks the test (owner) thread without processing events, so that a tick gets posted and waits.
void BlockOwnerThread(int ms) {
    // The event loop does not run while this sleeps, so ticks that fall due are posted and wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Kernel thread ids of this process whose name is `name`.
std::vector<QString> ThreadsNamed(const QString& name) {
    std::vector<QString> tids;
    const QString taskDir = QStringLiteral("/proc/self/task");
    // Each folder under /proc/self/task is named by a thread id, and its comm file holds that
    // thread's name.
    for (const QString& tid : QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(taskDir + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            tids.push_back(tid);
    }
    return tids;
}

// The nice value of one thread of this process (field 19 of its stat line).
int ThreadNice(const QString& tid) {
    QFile stat(QStringLiteral("/proc/self/task/") + tid + QStringLiteral("/stat"));
    // 1000 lies outside the nice range of -20 to 19, so an unreadable thread never matches the
    // wanted value.
    if (!stat.open(QIODevice::ReadOnly)) return 1000;
    const QByteArray text = stat.readAll();
    // The split happens after the last ')' because the thread name inside the parentheses may hold
    // spaces. The state field comes first after it, so index 16 is field 19, the nice value.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    return fields.size() > 16 ? fields[16].toInt() : 1000;
}

class TSVATimerTest : public QtAppTest {};

TEST_F(TSVATimerTest, TicksArriveOnTheOwnerThreadWithTheTimerAsSender) {
    TSVATimer timer;
    std::vector<QThread*> threads;
    std::vector<TSVATimer*> senders;
    timer.OnTimer = [&](TSVATimer& sender) {
        threads.push_back(QThread::currentThread());
        senders.push_back(&sender);
    };
    timer.SetInterval(20);
    timer.SetEnabled(true);
    // Five ticks give several deliveries to check for thread and sender.
    ASSERT_TRUE(PumpUntil([&] { return threads.size() >= 5; }, 5000));
    for (QThread* t : threads)
        EXPECT_EQ(t, QThread::currentThread());
    for (TSVATimer* s : senders)
        EXPECT_EQ(s, &timer);
}

// The first tick after enabling, when something is done to the running timer 300 ms in. The
// expected time is counted from enabling, or from the change when the change restarts the period.
TEST_F(TSVATimerTest, ChangesToARunningTimerRestartItsPeriodOnlyWhenTheyShould) {
    struct Case {
        const char* name;
        std::function<void(TSVATimer&)> change;
        bool restarts;
        int newInterval;
    };
    const Case cases[] = {
        {"enable again", [](TSVATimer& t) { t.SetEnabled(true); }, false, 1000},
        {"same interval", [](TSVATimer& t) { t.SetInterval(1000); }, false, 1000},
        {"shorter interval", [](TSVATimer& t) { t.SetInterval(600); }, true, 600},
        {"longer interval", [](TSVATimer& t) { t.SetInterval(1400); }, true, 1400},
        {"disable and enable",
         [](TSVATimer& t) {
             t.SetEnabled(false);
             t.SetEnabled(true);
         },
         true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSVATimer timer;
        timer.SetInterval(1000);
        QElapsedTimer clock;
        qint64 firstTick = -1;
        timer.OnTimer = [&](TSVATimer&) {
            if (firstTick < 0) firstTick = clock.elapsed();
        };
        clock.start();
        timer.SetEnabled(true);
        PumpFor(300);
        const qint64 changedAt = clock.elapsed();
        // A tick already seen, or a pump that took far past 300 ms, would make the timings below
        // meaningless, so the case fails and goes on to the next.
        if (firstTick >= 0 || changedAt > 900) {
            ADD_FAILURE() << "the owner thread was held up for " << changedAt << " ms";
            continue;
        }
        c.change(timer);
        ASSERT_TRUE(PumpUntil([&] { return firstTick >= 0; }, 5000));
        if (c.restarts) {
            // For example, the shorter interval at about 300 ms expects the first tick near 900
            // ms. The bounds allow 5 ms early and 450 ms late.
            const qint64 expected = changedAt + c.newInterval;
            EXPECT_GE(firstTick, expected - 5);
            EXPECT_LE(firstTick, expected + 450);
        } else {
            // A restart would put the tick at 1300 ms or later.
            EXPECT_GE(firstTick, 995);
            // Without a restart the tick comes near 1000 ms after enabling. The upper bound, about
            // 1280 ms, stays below the 1300 ms a restart would give.
            EXPECT_LT(firstTick, changedAt + 980);
        }
    }
}

TEST_F(TSVATimerTest, EnablingTwiceRunsOnePeriod) {
    TSVATimer timer;
    int ticks = 0;
    timer.OnTimer = [&](TSVATimer&) { ++ticks; };
    timer.SetInterval(50);
    timer.SetEnabled(true);
    timer.SetEnabled(true);
    PumpFor(1000);
    // One period gives about 20 ticks, two running side by side about 40.
    EXPECT_GE(ticks, 5);
    // 1000 ms at 50 ms gives about 20 ticks. 28 lets the scheduler run a little fast but stops
    // well short of the 40 that two periods would give.
    EXPECT_LE(ticks, 28);
}

TEST_F(TSVATimerTest, AThrowingHandlerDoesNotStopTheTimer) {
    TSVATimer timer;
    int ticks = 0;
    timer.OnTimer = [&](TSVATimer&) {
        ++ticks;
        // Odd ticks throw a std::exception and even ticks throw an int, so both kinds of exception
        // must leave the timer running.
        if (ticks % 2) throw std::runtime_error("handler failed");
        throw 42;
    };
    timer.SetInterval(20);
    timer.SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 5; }, 5000));
}

TEST_F(TSVATimerTest, NoTickRunsAfterDisabling) {
    struct Case {
        const char* name;
        // Runs the enabled timer into some state, then disables it.
        std::function<void(TSVATimer&, const int& ticks)> run;
    };
    const Case cases[] = {
        {"after some ticks",
         [](TSVATimer& t, const int& ticks) {
             ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }, 5000));
             t.SetEnabled(false);
         }},
        {"with a tick waiting for the owner thread",
         [](TSVATimer& t, const int&) {
             // At 20 ms, 150 ms of blocking leaves a tick posted, and disabling must drop it.
             BlockOwnerThread(150);
             t.SetEnabled(false);
         }},
        {"re-enabled while a stale tick waits",
         [](TSVATimer& t, const int&) {
             BlockOwnerThread(150);
             t.SetEnabled(false);
             // With the interval now 5000 ms, any tick in the 250 ms pump afterwards can only be
             // the stale one.
             t.SetInterval(5000);
             t.SetEnabled(true);
         }},
        {"from inside the handler",
         [](TSVATimer& t, const int& ticks) {
             // The handler disables the timer while its own tick is being delivered.
             t.OnTimer = [](TSVATimer& self) { self.SetEnabled(false); };
             ASSERT_TRUE(PumpUntil([&] { return !t.Enabled(); }, 5000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSVATimer timer;
        int ticks = 0;
        timer.OnTimer = [&](TSVATimer&) { ++ticks; };
        timer.SetInterval(20);
        timer.SetEnabled(true);
        c.run(timer, ticks);
        const int before = ticks;
        bool ranAfterwards = false;
        // A new handler, so a delivery after this point is told apart from the ticks counted
        // before.
        timer.OnTimer = [&](TSVATimer&) { ranAfterwards = true; };
        PumpFor(250);
        EXPECT_FALSE(ranAfterwards);
        EXPECT_EQ(ticks, before);
    }
}

// While the owner thread is held up, the tick due then waits; afterwards it and one late tick for
// all the missed periods arrive, and the next one comes a full period later.
TEST_F(TSVATimerTest, ABusyOwnerThreadGetsOneLateTickNotABurst) {
    TSVATimer timer;
    QElapsedTimer clock;
    std::vector<qint64> tickTimes;
    timer.OnTimer = [&](TSVATimer&) { tickTimes.push_back(clock.elapsed()); };
    timer.SetInterval(50);
    clock.start();
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return !tickTimes.empty(); }, 5000));
    // 600 ms is about 12 periods of 50 ms. The test expects one or two ticks within 45 ms of
    // unblocking, then regular ticks again.
    BlockOwnerThread(600);
    const qint64 unblocked = clock.elapsed();
    PumpFor(400);
    const auto soonAfter = std::count_if(tickTimes.begin(), tickTimes.end(),
                                         [&](qint64 t) { return t >= unblocked && t < unblocked + 45; });
    const auto later =
        std::count_if(tickTimes.begin(), tickTimes.end(), [&](qint64 t) { return t >= unblocked + 45; });
    EXPECT_GE(soonAfter, 1);
    EXPECT_LE(soonAfter, 2);  // a burst would bring about a dozen
    EXPECT_GE(later, 2);
}

TEST_F(TSVATimerTest, AZeroIntervalGivesNoTicksUntilItIsSet) {
    TSVATimer timer;
    int ticks = 0;
    timer.OnTimer = [&](TSVATimer&) { ++ticks; };
    // A zero interval gives no ticks while enabled. Setting a real interval starts them without
    // enabling again.
    timer.SetInterval(0);
    timer.SetEnabled(true);
    PumpFor(200);
    EXPECT_EQ(ticks, 0);
    timer.SetInterval(20);
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }, 5000));
}

TEST_F(TSVATimerTest, DestroyingReturnsAfterTheWorkerHasEndedAndDropsPendingTicks) {
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<TSVATimer>&)> destroy;
    };
    const Case cases[] = {
        {"enabled and idle", [](std::unique_ptr<TSVATimer>& t) { t.reset(); }},
        {"with a tick waiting for the owner thread",
         [](std::unique_ptr<TSVATimer>& t) {
             BlockOwnerThread(150);
             t.reset();
         }},
        {"from inside its own handler",
         [](std::unique_ptr<TSVATimer>& t) {
             // The handler resets the unique_ptr that owns the timer, destroying it inside its own
             // tick.
             t->OnTimer = [&t](TSVATimer&) { t.reset(); };
             ASSERT_TRUE(PumpUntil([&] { return t == nullptr; }, 5000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto timer = std::make_unique<TSVATimer>();
        timer->SetInterval(20);
        timer->SetEnabled(true);
        // Waits until the worker thread exists, so the empty check after destroying shows that it
        // really ended.
        ASSERT_TRUE(PumpUntil([] { return ThreadsNamed(QStringLiteral("TSVATimer")).size() == 1; }, 5000));
        int ticks = 0;
        timer->OnTimer = [&](TSVATimer&) { ++ticks; };
        c.destroy(timer);
        // Checked at once with no pumping, so the worker must be gone by the time destruction
        // returns.
        EXPECT_TRUE(ThreadsNamed(QStringLiteral("TSVATimer")).empty());
        PumpFor(150);
        // Any tick left posted for the destroyed timer must not reach a handler.
        EXPECT_EQ(ticks, 0);
    }
}

TEST_F(TSVATimerTest, ThreadPriorityLowersTheWorkerAndNotTheOwner) {
    // getpriority may legitimately return -1, so errno is cleared and checked to tell a failure
    // apart.
    errno = 0;
    const int ownerNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    TSVATimer timer;
    ASSERT_TRUE(PumpUntil([] { return ThreadsNamed(QStringLiteral("TSVATimer")).size() == 1; }, 5000));
    timer.SetThreadPriority(TimerThreadPriority::Lower);
    // Lower is expected to put the worker 5 nice steps above the owner, capped at 19.
    const int wanted = std::min(ownerNice + 5, 19);
    EXPECT_TRUE(PumpUntil(
        [&] {
            const auto tids = ThreadsNamed(QStringLiteral("TSVATimer"));
            return tids.size() == 1 && ThreadNice(tids[0]) == wanted;
        },
        5000));
    // On Linux, PRIO_PROCESS with 0 reads the calling thread's nice value, so this shows that the
    // owner thread was left as it was.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), ownerNice);
    EXPECT_EQ(timer.ThreadPriority(), TimerThreadPriority::Lower);
}

}  // namespace
}  // namespace nv
