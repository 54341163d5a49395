#pragma once
// What every benchmark does around its measurements so that a run of bench/run always ends and
// always says what happened:
// - BenchGuard bounds the run's time. When the limit passes (a peer that never answers, a program
//   that waits on something nobody will click), it prints "<bench>: failed | time limit: N s" with
//   the stage the run was in, ends every process the benchmark started (the process's own
//   descendants, each by its pid) and exits with status 1.
// - CannotRun prints "<bench>: cannot run | <reason>" and exits with status 2: a missing tool, a
//   server that did not start. A benchmark that could not measure never looks like one that did.
// Both lines go to standard output with the figures, and to standard error as well.
//
// Threads: construct the guard first thing in main(); Stage may be called from any thread. The
// guard's own thread only reads /proc, sends signals and writes one line.
#include <chrono>
#include <string>
#include <vector>

namespace nv::bench {

class BenchGuard {
  public:
    BenchGuard(std::string bench, std::chrono::seconds limit);
    ~BenchGuard();
    BenchGuard(const BenchGuard&) = delete;
    BenchGuard& operator=(const BenchGuard&) = delete;

    // What the run is doing now; named in the failure line.
    void Stage(const std::string& what);
    const std::string& Name() const { return bench_; }

  private:
    std::string bench_;
};

// Prints "<bench>: cannot run | <reason>" and exits with status 2, ending the processes the
// benchmark started first.
[[noreturn]] void CannotRun(const std::string& bench, const std::string& reason);

// The benchmark's own descendants (children, their children, ...), by pid, from /proc.
std::vector<int> Descendants();

// Ends the benchmark's descendants by their pids (SIGKILL), deepest first.
void EndDescendants();

}  // namespace nv::bench
