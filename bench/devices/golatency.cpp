// Go latency at the automatic buffer on a PulseAudio null sink: from ChannelPlay of a prepared cue to its
// first sound at the sink's monitor (read through parec with a 10 ms fragment), beside paplay from its
// launch to its first sound on the same path. The median of 10 Goes.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "BenchGuard.h"
#include "PulseTestServer.h"
#include "SinkBench.h"

using namespace bench;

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
    const int device = StartEngineOnPulse(0);
    if (device < 0) {
        nv::bench::CannotRun("golatency", "pulse device: not listed");
    }
    audio::Info info;
    audio::GetInfo(&info);
    Wait(2000);
    MonitorRecording rec;
    Wait(300);
    std::vector<double> engine, peer;
    for (int i = 0; i < 10; ++i) {
        const audio::HSTREAM m = MakeCue(tone);
        Wait(300 + 7 * i);  // land anywhere in a period
        const auto t0 = Clock::now();
        audio::ChannelPlay(m, 1);
        Wait(600);
        audio::ProcessEvents();
        const auto heard = rec.FirstSoundAfter(t0);
        if (heard != Clock::time_point{})
            engine.push_back(std::chrono::duration<double, std::milli>(heard - t0).count());
    }
    audio::ShutdownEngine();
    Wait(300);
    for (int i = 0; i < 10; ++i) {
        const auto t0 = Clock::now();
        const pid_t p = Launch({"paplay", "-d", audio::test::PulseTestServer::kSink, tone});
        Wait(700);
        waitpid(p, nullptr, 0);
        const auto heard = rec.FirstSoundAfter(t0);
        if (heard != Clock::time_point{})
            peer.push_back(std::chrono::duration<double, std::milli>(heard - t0).count());
    }
    rec.Stop();
    std::printf(
        "go-latency-automatic-buffer: %.1f ms (queue %u ms, %zu of 10 heard) | paplay launch to sound: "
        "%.1f ms\n",
        Median(engine), info.latency, engine.size(), Median(peer));
    return 0;
}
