// Drop-outs while two compiles keep both cores busy: a tone played by the engine on a PulseAudio null
// sink (at the automatic buffer and at a few fixed lengths) and by paplay on the same sink, recorded from
// the sink's monitor; a drop-out is a silent 5 ms window between the tone's first and last sound.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>

#include "BenchGuard.h"
#include "PulseTestServer.h"
#include "SinkBench.h"
#include "audio/engine/Engine.h"

using namespace bench;

namespace {
constexpr int kSeconds = 10;

// Gap windows and seconds of tone heard.
std::pair<int, double> EngineRun(const std::string& tone, audio::DWORD bufferMs, int* latencyMs) {
    if (StartEngineOnPulse(bufferMs) < 0) return {-1, 0};
    audio::Info info;
    audio::GetInfo(&info);
    *latencyMs = static_cast<int>(info.latency);
    Wait(2000);  // a stream just opened on PulseAudio may hold back for a second or so
    MonitorRecording rec;
    Wait(300);
    const audio::HSTREAM m = MakeCue(tone);
    audio::ChannelPlay(m, 1);
    Wait(kSeconds * 1000);
    audio::ChannelStop(m);
    Wait(200);
    rec.Stop();
    audio::ShutdownEngine();
    return {rec.GapWindows(), rec.SoundSeconds()};
}

std::pair<int, double> PaplayRun(const std::string& tone) {
    MonitorRecording rec;
    Wait(300);
    const pid_t p = Launch({"paplay", "-d", audio::test::PulseTestServer::kSink, tone});
    Wait(kSeconds * 1000);
    kill(p, SIGTERM);
    waitpid(p, nullptr, 0);
    Wait(200);
    rec.Stop();
    return {rec.GapWindows(), rec.SoundSeconds()};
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
    MakeTone(tone, 440, kSeconds + 3, 0.5);
    const audio::DWORD lengths[] = {0, 10, 30, 100};
    CompileLoad load(static_cast<int>(std::size(lengths) + 1) * (kSeconds + 5) + 10);
    Wait(3000);
    const auto [peerGaps, peerSeconds] = PaplayRun(tone);
    for (audio::DWORD ms : lengths) {
        int latency = 0;
        const auto [gaps, seconds] = EngineRun(tone, ms, &latency);
        const std::string name = ms == 0 ? "automatic" : std::to_string(ms) + "ms";
        std::printf(
            "dropouts-buffer-%s: %d windows of 5 ms in %.1f s (queue %d ms) | paplay: %d windows of 5 ms "
            "in %.1f s\n",
            name.c_str(), gaps, seconds, latency, peerGaps, peerSeconds);
        std::fflush(stdout);
    }
    return 0;
}
