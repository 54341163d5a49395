#include <gtest/gtest.h>

#include <QDir>
#include <chrono>

#include "TempDir.h"
#include "support/CpuMeter.h"

namespace nv {
namespace {

// A small proc tree: "stat" with the machine's "cpu" line and one "<pid>/stat" per process.
class FakeProc {
  public:
    QString root() const { return dir_.path(); }

    // The eight counted fields plus two guest fields, which are part of user and nice already.
    void SetSystem(unsigned long long user, unsigned long long system, unsigned long long idle) {
        dir_.write(QStringLiteral("stat"),
                   QStringLiteral("cpu  %1 0 %2 %3 0 0 0 0 777 777\ncpu0 %1 0 %2 %3 0 0 0 0 0 0\nintr 1 2\n")
                       .arg(user)
                       .arg(system)
                       .arg(idle)
                       .toLatin1());
    }

    void SetProcess(int pid, unsigned long long utime, unsigned long long stime,
                    unsigned long long start = 100, const QByteArray& name = "sh") {
        QDir(root()).mkpath(QString::number(pid));
        QByteArray line = QByteArray::number(pid) + " (" + name + ") S 1 1 1 0 -1 4194560 10 0 0 0 ";
        line += QByteArray::number(utime) + ' ' + QByteArray::number(stime);
        line += " 0 0 20 0 1 0 " + QByteArray::number(start) + " 1000 100\n";
        dir_.write(QString::number(pid) + QStringLiteral("/stat"), line);
    }

    void RemoveProcess(int pid) {
        QDir(root() + QLatin1Char('/') + QString::number(pid)).removeRecursively();
    }

  private:
    test::TempDir dir_;
};

TEST(CpuMeterTest, SumsEachProcessShareOfTheSystemTimeSinceThePreviousSample) {
    FakeProc proc;
    QDir(proc.root()).mkpath(QStringLiteral("self"));  // not a process id: ignored
    proc.SetSystem(600, 200, 1200);                    // 2000 in all
    proc.SetProcess(100, 30, 10);                      // 40
    proc.SetProcess(200, 50, 10, 100, "a (b) c");      // 60, a name with blanks and parentheses
    CpuMeter meter(proc.root());

    // First sight: all the time a process used, against the machine's time since boot.
    EXPECT_DOUBLE_EQ(meter.TotalCpuPercent(), 5.0);

    proc.SetSystem(700, 250, 1250);  // +200
    proc.SetProcess(100, 50, 20);    // +30
    proc.SetProcess(200, 60, 10);    // +10
    EXPECT_DOUBLE_EQ(meter.TotalCpuPercent(), 20.0);

    // No time passed: nothing is divided by zero.
    EXPECT_DOUBLE_EQ(meter.TotalCpuPercent(), 0.0);
}

TEST(CpuMeterTest, AVanishedProcessIsForgottenAndAReusedIdStartsAfresh) {
    FakeProc proc;
    proc.SetSystem(600, 200, 1200);
    proc.SetProcess(100, 30, 10);
    proc.SetProcess(200, 50, 10);
    CpuMeter meter(proc.root());
    meter.TotalCpuPercent();

    proc.SetSystem(700, 250, 1250);  // +200
    proc.RemoveProcess(200);
    proc.SetProcess(100, 50, 20);  // +30
    EXPECT_DOUBLE_EQ(meter.TotalCpuPercent(), 15.0);

    // Process 200 is back with less time than it had: it counts as new, against the full totals.
    proc.SetSystem(800, 300, 1300);  // 2400 in all, +200
    proc.SetProcess(200, 12, 12);    // 24 of 2400
    EXPECT_DOUBLE_EQ(meter.TotalCpuPercent(), 1.0);

    // Same id, another process (a later start time): its own time only, not a delta.
    proc.SetSystem(900, 350, 1350);      // 2600 in all, +200
    proc.SetProcess(100, 13, 13, 5000);  // 26 of 2600
    proc.SetProcess(200, 32, 12);        // +20 of 200
    EXPECT_DOUBLE_EQ(meter.TotalCpuPercent(), 11.0);
}

TEST(CpuMeterTest, UnreadableFiguresContributeNothing) {
    FakeProc proc;
    proc.SetSystem(600, 200, 1200);
    proc.SetProcess(100, 30, 10);
    QDir(proc.root()).mkpath(QStringLiteral("300"));  // a process whose stat cannot be read
    CpuMeter meter(proc.root());
    EXPECT_DOUBLE_EQ(meter.TotalCpuPercent(), 2.0);

    CpuMeter noProc(proc.root() + QStringLiteral("/missing"));
    EXPECT_DOUBLE_EQ(noProc.TotalCpuPercent(), 0.0);
}

TEST(CpuMeterTest, ReadsTheRealProcFileSystem) {
    // Use some CPU time first, so that this process alone gives a share above zero.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < until) {
    }
    CpuMeter meter;
    const double first = meter.TotalCpuPercent();
    EXPECT_GT(first, 0.0);  // this test process has used some CPU time already
    EXPECT_LE(first, 100.5);
}

}  // namespace
}  // namespace nv
