// The guard every benchmark runs under: a run that outlives its limit says so, ends the processes it
// started and exits non-zero; a run that cannot measure says so and exits non-zero.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "BenchGuard.h"
#include "TempDir.h"

namespace nv::bench {
namespace {

// True once `pid` is gone or only a zombie waiting to be reaped.
bool Ended(int pid) {
    // With no stat file the process is gone and already reaped.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    // The state letter sits two characters after the last ')'. A killed child that nobody reaps
    // still shows as 'Z', which counts as ended.
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(BenchGuardDeathTest, ARunPastItsLimitEndsWhatItStartedAndFails) {
    // Fast death tests fork and run the statement in the child, so the guard, its thread and the
    // sleep all belong to that child.
    GTEST_FLAG_SET(death_test_style, "fast");
    nv::test::TempDir dir;
    const std::string pidFile = dir.file("child.pid").toStdString();
    // The dying child cannot hand back the sleep's pid, so it writes it to a file that the parent
    // reads after the exit.
    EXPECT_EXIT(
        {
            BenchGuard guard("stuck", std::chrono::seconds(1));
            guard.Stage("waiting for a peer");
            const pid_t child = fork();
            if (child == 0) {
                // Sleeping 60 s outlives both the 1 s limit and the 20 s wait below, so only the
                // guard's kill can end it in time.
                execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
                // Reached only if exec fails.
                _exit(127);
            }
            std::ofstream(pidFile) << child << std::endl;
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        },
        ::testing::ExitedWithCode(1), "stuck: failed \\| time limit: 1 s \\(stuck while waiting for a peer\\)");
    int child = 0;
    std::ifstream(pidFile) >> child;
    ASSERT_GT(child, 0);
    // Polls every 20 ms, for up to 20 s, for the orphaned sleep to end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Ended(child) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Ended(child)) << "the process the run started still runs";
    // Cleanup so that a failing test leaves no sleep running.
    if (!Ended(child)) ::kill(child, SIGKILL);
}

TEST(BenchGuardDeathTest, ARunThatCannotMeasureSaysSoAndFails) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // The regex is matched against the child's stderr, which Say also writes to.
    EXPECT_EXIT(CannotRun("tool", "ffmpeg program: not installed"), ::testing::ExitedWithCode(2),
                "tool: cannot run \\| ffmpeg program: not installed");
}

TEST(BenchGuardDeathTest, ARunThatEndsWithinItsLimitIsLeftAlone) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // The guard is destroyed before its 1 s limit. The 2 s sleep then outlasts that limit, so exit
    // code 0 and "still here" show that the thread was stopped and not merely slow.
    EXPECT_EXIT(
        {
            { BenchGuard guard("quick", std::chrono::seconds(1)); }
            std::this_thread::sleep_for(std::chrono::seconds(2));
            std::fprintf(stderr, "still here\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "still here");
}

}  // namespace
}  // namespace nv::bench
