// Go latency on a PulseAudio null sink at the default settings (the server's own back end with its
// long safety queue, mixed late): from ChannelPlay of a prepared cue to its first sound at the sink's
// monitor (read through parec with a 10 ms fragment), beside pacat --latency-msec=10 on the same sink
// in the same run (from the moment a tone is handed to it) and paplay (from its launch). 20 Goes each,
// landing anywhere in a period; median and worst.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "BenchGuard.h"
#include "PulseTestServer.h"
#include "SinkBench.h"

using namespace bench;

namespace {
constexpr int kGoes = 20;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}
double Worst(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}
}  // namespace

int main() {
    nv::bench::BenchGuard guard("golatency", std::chrono::minutes(10));
    if (!HaveTools("golatency")) return 0;
    Scratch dir;
    audio::test::PulseTestServer server(dir.Path());
    if (!server.Start()) {
        nv::bench::CannotRun("golatency", "pulseaudio: did not start");
    }
    const std::string tone = dir.File("tone.wav");
    MakeTone(tone, 1000, 0.3, 0.5);
    MonitorRecording rec;
    Wait(300);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pause(300, 400);

    const int device = StartEngineOnPulse(0);
    if (device < 0) {
        nv::bench::CannotRun("golatency", "pulse device: not listed");
    }
    Wait(1500);
    std::vector<double> engine;
    for (int i = 0; i < kGoes; ++i) {
        const audio::HSTREAM m = MakeCue(tone);
        Wait(pause(rng));
        const auto t0 = Clock::now();
        audio::ChannelPlay(m, 1);
        Wait(500);
        audio::ProcessEvents();
        const auto heard = rec.FirstSoundAfter(t0);
        if (heard != Clock::time_point{}) engine.push_back(Ms(t0, heard));
    }
    audio::Info info;
    audio::GetInfo(&info);
    audio::ShutdownEngine();
    Wait(300);

    std::vector<double> pacat;
    {
        PacatPeer peer(10);
        Wait(1500);
        for (int i = 0; peer.Started() && i < kGoes; ++i) {
            Wait(pause(rng));
            const auto t0 = peer.Go(300);
            Wait(500);
            const auto heard = rec.FirstSoundAfter(t0);
            if (heard != Clock::time_point{}) pacat.push_back(Ms(t0, heard));
        }
    }
    Wait(300);
    std::vector<double> paplay;
    for (int i = 0; i < kGoes / 2; ++i) {
        const auto t0 = Clock::now();
        const pid_t p = Launch({"paplay", "-d", audio::test::PulseTestServer::kSink, tone});
        Wait(700);
        waitpid(p, nullptr, 0);
        const auto heard = rec.FirstSoundAfter(t0);
        if (heard != Clock::time_point{}) paplay.push_back(Ms(t0, heard));
    }
    rec.Stop();
    if (std::getenv("NV_BENCH_VERBOSE")) {
        for (double v : engine) std::fprintf(stderr, "engine %.1f\n", v);
        for (double v : pacat) std::fprintf(stderr, "pacat %.1f\n", v);
    }
    std::printf("go-latency: %.1f ms median, %.1f ms worst (queue %u ms, %zu of %d heard) | pacat "
                "--latency-msec=10: %.1f ms median, %.1f ms worst\n",
                Median(engine), Worst(engine), info.queue, engine.size(), kGoes, Median(pacat), Worst(pacat));
    std::printf("go-latency-reported: %u ms | measured median: %.1f ms\n", info.latency, Median(engine));
    std::printf("paplay-launch-to-sound: %.1f ms median | go-latency: %.1f ms median\n", Median(paplay),
                Median(engine));
    return 0;
}
