// Drop-outs while two compile loops keep both cores busy: a tone played by the engine on a PulseAudio
// null sink at the default settings (the server's own back end, its long queue mixed late) and by paplay
// on the same sink, in turns, three runs of 20 s each, recorded from the sink's monitor; a drop-out is a
// silent 5 ms window between the tone's first and last sound. While the engine plays, a Go, a level
// change and a stop of a second cue are made now and then, so the queue is written again under load.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchGuard.h"
#include "PulseTestServer.h"
#include "SinkBench.h"
#include "audio/engine/Engine.h"

using namespace bench;

namespace {
constexpr int kSeconds = 20;
constexpr int kRuns = 3;

struct Result {
    int gaps = -1;
    double seconds = 0;
};

Result EngineRun(const std::string& tone, const std::string& other, int* queueMs) {
    Result r;
    MonitorRecording rec;
    Wait(300);
    if (StartEngineOnPulse(0) < 0) return r;
    audio::Info info;
    audio::GetInfo(&info);
    *queueMs = static_cast<int>(info.queue);
    Wait(1500);  // a stream just opened on PulseAudio may be held back for a second or so
    const audio::HSTREAM m = MakeCue(tone);
    audio::ChannelPlay(m, 1);
    for (int t = 0; t < kSeconds * 2; ++t) {
        Wait(500);
        audio::ProcessEvents();
        switch (t % 4) {
            case 0: audio::ChannelPlay(MakeCue(other), 1); break;
            case 1: audio::ChannelSetAttribute(m, audio::ATTRIB_VOL, t % 8 == 1 ? 0.8f : 1.0f); break;
            default: break;
        }
    }
    audio::ChannelStop(m);
    Wait(200);
    rec.Stop();
    audio::ShutdownEngine();
    r.gaps = rec.GapWindows();
    r.seconds = rec.SoundSeconds();
    return r;
}

Result PaplayRun(const std::string& tone) {
    Result r;
    MonitorRecording rec;
    Wait(300);
    const pid_t p = Launch({"paplay", "-d", audio::test::PulseTestServer::kSink, tone});
    Wait(kSeconds * 1000 + 1500);
    kill(p, SIGTERM);
    waitpid(p, nullptr, 0);
    Wait(200);
    rec.Stop();
    r.gaps = rec.GapWindows();
    r.seconds = rec.SoundSeconds();
    return r;
}
}  // namespace

int main() {
    nv::bench::BenchGuard guard("dropouts", std::chrono::minutes(10));
    if (!HaveTools("dropouts")) return 0;
    Scratch dir;
    audio::test::PulseTestServer server(dir.Path());
    if (!server.Start()) {
        nv::bench::CannotRun("dropouts", "pulseaudio: did not start");
    }
    const std::string tone = dir.File("tone.wav");
    MakeTone(tone, 440, kSeconds + 4, 0.5);
    const std::string other = dir.File("other.wav");
    MakeTone(other, 880, 0.4, 0.2);
    // The compiles run as from another terminal (their own session and scheduling group, as a build on
    // the show machine does); NV_BENCH_LOAD_SAME_SESSION runs them in the benchmark's own group instead,
    // NV_BENCH_NO_LOAD not at all (to tell load from anything else).
    const bool sameSession = std::getenv("NV_BENCH_LOAD_SAME_SESSION") != nullptr;
    std::unique_ptr<CompileLoad> load;
    if (!std::getenv("NV_BENCH_NO_LOAD"))
        load = std::make_unique<CompileLoad>(kRuns * 2 * (kSeconds + 6) + 10, !sameSession);
    Wait(3000);
    int engineGaps = 0, peerGaps = 0, queueMs = 0;
    double engineSeconds = 0, peerSeconds = 0;
    for (int run = 0; run < kRuns; ++run) {
        const Result e = EngineRun(tone, other, &queueMs);
        const Result p = PaplayRun(tone);
        std::fprintf(stderr, "dropouts run %d: engine %d windows in %.1f s, paplay %d windows in %.1f s\n", run + 1,
                     e.gaps, e.seconds, p.gaps, p.seconds);
        engineGaps += std::max(0, e.gaps);
        peerGaps += std::max(0, p.gaps);
        engineSeconds += e.seconds;
        peerSeconds += p.seconds;
    }
    const char* where = std::getenv("NV_BENCH_NO_LOAD") ? "no load" : sameSession ? "compiles in this session" : "compiles in their own session";
    std::printf("dropouts-default-settings: %d windows of 5 ms in %.1f s over %d runs (queue %d ms, %s) | paplay: "
                "%d windows of 5 ms in %.1f s over %d runs\n",
                engineGaps, engineSeconds, kRuns, queueMs, where, peerGaps, peerSeconds, kRuns);
    return 0;
}
