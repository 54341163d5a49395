/*
 * Bounds a benchmark's run with a watchdog thread and ends the processes it started. The
 * constructor starts a thread that waits on the one process-wide GuardState until the time limit
 * passes. The destructor sets done and wakes that thread, so it returns quietly. Stage changes the
 * text the failure line names. On timeout the thread prints the line, kills every descendant found
 * by following parent links in /proc, and leaves with _Exit(1); CannotRun ends the same way with
 * status 2.
 */
#include "BenchGuard.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace nv::bench {
namespace {

// Shared by the guard's thread and its callers, and only touched under mutex. The wait uses done
// as its predicate, so a destructor that runs before the thread starts waiting is not missed.
struct GuardState {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::string stage = "starting";
    std::thread thread;
};

// A function-local static, built on first use and shared by every call.
GuardState& State() {
    static GuardState s;
    return s;
}

// The parent pid of every process visible in /proc.
std::map<int, int> ParentsOfAll() {
    std::map<int, int> parents;
    DIR* d = ::opendir("/proc");
    if (!d) return parents;
    while (const dirent* e = ::readdir(d)) {
        // Entries such as "self" parse to 0 with atoi and are skipped by the next check.
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses; the last ')' ends it.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // For "12 (a) b) S 7 ...", the text after the last ')' is " S 7 ...", which reads as state
        // 'S' and ppid 7.
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        int ppid = 0;
        if (rest >> state >> ppid) parents[pid] = ppid;
    }
    ::closedir(d);
    return parents;
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // stdout is flushed here because the callers end with _Exit, which does not flush stdio
    // buffers.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

std::vector<int> Descendants() {
    const std::map<int, int> parents = ParentsOfAll();
    // Seeded with the process's own pid; each pass of the loop appends the children of found[i],
    // so grandchildren follow.
    std::vector<int> found{static_cast<int>(::getpid())};
    // Breadth first: parents come before their children.
    for (std::size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, ppid] : parents)
            if (ppid == found[i]) found.push_back(pid);
    // Drops the seed so that callers never signal their own process.
    found.erase(found.begin());
    return found;
}

void EndDescendants() {
    // Twice: a process may have started another while the first pass ran.
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<int> pids = Descendants();
        // Walks the list backwards, so later-found, deeper processes get SIGKILL before their
        // parents.
        for (auto it = pids.rbegin(); it != pids.rend(); ++it)
            ::kill(*it, SIGKILL);
    }
}

BenchGuard::BenchGuard(std::string bench, std::chrono::seconds limit) : bench_(std::move(bench)) {
    GuardState& s = State();
    s.thread = std::thread([this, limit, &s] {
        std::unique_lock<std::mutex> lock(s.mutex);
        // Returns true when done was set within the limit, and then the thread exits without
        // acting; spurious wake-ups re-check done.
        if (s.cv.wait_for(lock, limit, [&s] { return s.done; })) return;
        Say(bench_ + ": failed | time limit: " + std::to_string(limit.count()) + " s (stuck while " + s.stage +
            ")");
        EndDescendants();
        // _Exit ends the process at once, skipping destructors, even while the main thread is
        // blocked.
        std::_Exit(1);
    });
}

BenchGuard::~BenchGuard() {
    GuardState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.done = true;
    }
    s.cv.notify_all();
    // The thread captures this (through bench_), so it must end before the guard does.
    if (s.thread.joinable()) s.thread.join();
}

void BenchGuard::Stage(const std::string& what) {
    GuardState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stage = what;
}

void CannotRun(const std::string& bench, const std::string& reason) {
    Say(bench + ": cannot run | " + reason);
    EndDescendants();
    std::_Exit(2);
}

}  // namespace nv::bench
