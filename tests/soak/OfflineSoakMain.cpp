// nv_offline_soak [--seconds S] [--seed N] [--actions N] [--trace] [--hang-seconds S] [--late-mix]
// (--late-mix: the device keeps a sound server's 250 ms queue and mixes every change into it)
//
// Runs the seeded random walk of OfflineSoak. The seed is printed first, so that a crash, a hang or a
// sanitizer report can be replayed; a failed check prints the command that replays it. Without
// --seed a new seed is taken from the clock (or from NV_SOAK_SEED). NV_SOAK_SECONDS overrides the
// time a run lasts when no --actions bound is given.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "OfflineSoak.h"
#include "support/Log.h"

#if defined(__SANITIZE_ADDRESS__) || defined(NV_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#define NV_HAVE_SANITIZER_CALLBACK 1
#endif

namespace {

nv::test::OfflineSoak* gSoak = nullptr;
std::uint64_t gSeed = 0;
const char* gProgram = "nv_offline_soak";

void PrintReplay(FILE* to) {
    if (!gSoak) return;
    std::fprintf(to, "offline soak: seed %llu, at action %llu (%s)\n", static_cast<unsigned long long>(gSeed),
                 static_cast<unsigned long long>(gSoak->Actions()), gSoak->CurrentAction());
    std::fprintf(to, "replay with: %s --seed %llu --actions %llu --trace\n", gProgram,
                 static_cast<unsigned long long>(gSeed), static_cast<unsigned long long>(gSoak->Actions()));
    std::fflush(to);
}

#ifdef NV_HAVE_SANITIZER_CALLBACK
void OnSanitizerDeath() {
    PrintReplay(stderr);
}
#else
// Without the sanitizers a crash still tells where the walk was; the signal is then raised again
// with its default action (core dump, exit status).
void OnFatalSignal(int sig) {
    std::fprintf(stderr, "offline soak: fatal signal %d\n", sig);
    PrintReplay(stderr);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
#endif

// Ends a run whose action has not returned for a long time: the seed and action, then every
// thread's stack when gdb is at hand, then exit code 3.
void Watchdog(std::atomic<std::uint64_t>* progress, std::atomic<bool>* done, int hangSeconds) {
    std::uint64_t last = progress->load();
    auto since = std::chrono::steady_clock::now();
    while (!done->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::uint64_t now = progress->load();
        if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
            continue;
        }
        if (std::chrono::steady_clock::now() - since < std::chrono::seconds(hangSeconds)) continue;
        std::fprintf(stderr, "offline soak: HANG, no action finished for %d s\n", hangSeconds);
        PrintReplay(stderr);
        const std::string gdb = "command -v gdb >/dev/null && gdb -batch -p " + std::to_string(getpid()) +
                                " -ex 'thread apply all bt' 1>&2";
        if (std::system(gdb.c_str()) != 0) std::fprintf(stderr, "(no gdb for the stacks)\n");
        std::_Exit(3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    gProgram = argv[0];
    nv::test::SoakOptions options;
    int hangSeconds = 120;
    bool seeded = false;
    if (const char* s = std::getenv("NV_SOAK_SECONDS")) options.seconds = std::atof(s);
    if (const char* s = std::getenv("NV_SOAK_SEED")) {
        options.seed = std::strtoull(s, nullptr, 10);
        seeded = true;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--seconds")
            options.seconds = std::atof(next), ++i;
        else if (a == "--seed")
            options.seed = std::strtoull(next, nullptr, 10), seeded = true, ++i;
        else if (a == "--actions")
            options.maxActions = std::strtoull(next, nullptr, 10), ++i;
        else if (a == "--hang-seconds")
            hangSeconds = std::atoi(next), ++i;
        else if (a == "--trace")
            options.trace = true;
        else if (a == "--late-mix")
            options.lateQueueFrames = 11025;  // a sound server's 250 ms queue, mixed late
        else if (a == "--strict-reload")
            ;  // every reload is made as the program makes it; the switch stays for older replay lines
        else {
            std::fprintf(stderr,
                         "usage: %s [--seconds S] [--seed N] [--actions N] [--trace] "
                         "[--hang-seconds S] [--late-mix]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!seeded)
        options.seed =
            static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) %
            1000000007ull;
    gSeed = options.seed;
    std::printf("offline soak: seed %llu, %s\n", static_cast<unsigned long long>(options.seed),
                options.maxActions ? (std::to_string(options.maxActions) + " actions").c_str()
                                   : (std::to_string(options.seconds) + " s").c_str());
    std::fflush(stdout);
    nv::SetLogLevel(0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // a crash loses no trace line

    nv::test::OfflineSoak soak(options);
    gSoak = &soak;
#ifdef NV_HAVE_SANITIZER_CALLBACK
    __sanitizer_set_death_callback(OnSanitizerDeath);
#else
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(sig, OnFatalSignal);
#endif
    std::atomic<std::uint64_t> progress{0};
    std::atomic<bool> done{false};
    std::thread watchdog(Watchdog, &progress, &done, hangSeconds);
    // The watchdog sees progress through the action count, read without a lock.
    std::thread ticker([&] {
        while (!done.load()) {
            progress.store(soak.Actions());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const bool ok = soak.Run();
    done.store(true);
    ticker.join();
    watchdog.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("offline soak: %llu actions, %llu Stop Alls, %.0f s rendered in %.0f s\n",
                static_cast<unsigned long long>(soak.Actions()),
                static_cast<unsigned long long>(soak.StopAlls()), soak.RenderedSeconds(), wall);
    if (!ok) {
        std::printf("offline soak: FAILED at %s\n", soak.Failure().c_str());
        PrintReplay(stdout);
        gSoak = nullptr;
        return 1;
    }
    gSoak = nullptr;
    std::printf("offline soak: passed\n");
    return 0;
}
