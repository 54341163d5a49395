// Stop All to silence on a PulseAudio null sink at the default settings: from audio::Stop (what Stop All
// does to the device) with three cues playing to the first silent 2 ms at the sink's monitor (read
// through parec with a 10 ms fragment), beside the time from killing a paplay to silence on the same
// path. 10 stops each; median and worst.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "BenchGuard.h"
#include "PulseTestServer.h"
#include "SinkBench.h"

using namespace bench;

namespace {
constexpr int kStops = 10;
double Worst(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}
}  // namespace

int main() {
    nv::bench::BenchGuard guard("stopall", std::chrono::minutes(10));
    if (!HaveTools("stopall")) return 0;
    Scratch dir;
    audio::test::PulseTestServer server(dir.Path());
    if (!server.Start()) {
        nv::bench::CannotRun("stopall", "pulseaudio: did not start");
    }
    const std::string tone = dir.File("tone.wav");
    MakeTone(tone, 440, 5, 0.3);
    MonitorRecording rec;
    Wait(300);
    if (StartEngineOnPulse(0) < 0) {
        nv::bench::CannotRun("stopall", "pulse device: not listed");
    }
    Wait(1500);
    std::vector<double> engine, peer;
    for (int i = 0; i < kStops; ++i) {
        audio::Start();
        for (int c = 0; c < 3; ++c)
            audio::ChannelPlay(MakeCue(tone), 1);
        Wait(600 + 7 * i);
        const auto t0 = Clock::now();
        audio::Stop();
        Wait(400);
        audio::ProcessEvents();
        const auto quiet = rec.FirstSilenceAfter(t0, 0.001, 2);
        if (quiet != Clock::time_point{})
            engine.push_back(std::chrono::duration<double, std::milli>(quiet - t0).count());
    }
    audio::Info info;
    audio::GetInfo(&info);
    audio::ShutdownEngine();
    for (int i = 0; i < kStops; ++i) {
        const pid_t p = Launch({"paplay", "-d", audio::test::PulseTestServer::kSink, tone});
        Wait(800 + 7 * i);
        const auto t0 = Clock::now();
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
        Wait(400);
        const auto quiet = rec.FirstSilenceAfter(t0, 0.001, 2);
        if (quiet != Clock::time_point{})
            peer.push_back(std::chrono::duration<double, std::milli>(quiet - t0).count());
    }
    rec.Stop();
    std::printf("stop-all-to-silence: %.1f ms median, %.1f ms worst (queue %u ms, %zu of %d) | limit: 10.0 ms median\n",
                Median(engine), Worst(engine), info.queue, engine.size(), kStops);
    std::printf("stop-all-to-silence: %.1f ms median | paplay killed to silence: %.1f ms median\n", Median(engine),
                Median(peer));
    return 0;
}
