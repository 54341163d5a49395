// Stop All to silence: from audio::Stop on a PulseAudio device playing three cues to the first silent
// 5 ms window at the sink's monitor (read through parec with a 10 ms fragment), beside the time from
// ending a paplay to silence on the same path. The median of 5 stops.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "BenchGuard.h"
#include "PulseTestServer.h"
#include "SinkBench.h"

using namespace bench;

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
    if (StartEngineOnPulse(0) < 0) {
        nv::bench::CannotRun("stopall", "pulse device: not listed");
    }
    Wait(2000);
    MonitorRecording rec;
    Wait(300);
    std::vector<double> engine, peer;
    for (int i = 0; i < 5; ++i) {
        audio::Start();
        for (int c = 0; c < 3; ++c)
            audio::ChannelPlay(MakeCue(tone), 1);
        Wait(800 + 7 * i);
        const auto t0 = Clock::now();
        audio::Stop();
        Wait(500);
        audio::ProcessEvents();
        const auto quiet = rec.FirstSilenceAfter(t0);
        if (quiet != Clock::time_point{})
            engine.push_back(std::chrono::duration<double, std::milli>(quiet - t0).count());
    }
    audio::ShutdownEngine();
    for (int i = 0; i < 5; ++i) {
        const pid_t p = Launch({"paplay", "-d", audio::test::PulseTestServer::kSink, tone});
        Wait(800 + 7 * i);
        const auto t0 = Clock::now();
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
        Wait(500);
        const auto quiet = rec.FirstSilenceAfter(t0);
        if (quiet != Clock::time_point{})
            peer.push_back(std::chrono::duration<double, std::milli>(quiet - t0).count());
    }
    rec.Stop();
    std::printf("stop-all-to-silence: %.1f ms (%zu of 5) | paplay killed to silence: %.1f ms\n",
                Median(engine), engine.size(), Median(peer));
    return 0;
}
