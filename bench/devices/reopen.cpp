// A PulseAudio server killed under a playing cue and started again: from the moment its socket is back
// to the output being back (the engine's device state) and to the cue being heard again at the sink's
// monitor (through a new parec, whose own start is in that figure). Three restarts; median and worst.
#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "PulseTestServer.h"
#include "BenchGuard.h"
#include "SinkBench.h"

using namespace bench;

namespace {
double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}
double Worst(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}
template <class Pred>
Clock::time_point WaitUntil(Pred done, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        audio::ProcessEvents();
        if (done()) return Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}
}  // namespace

int main() {
    nv::bench::BenchGuard guard("reopen", std::chrono::minutes(10));
    if (!HaveTools("reopen")) return 0;
    Scratch dir;
    audio::test::PulseTestServer server(dir.Path());
    if (!server.Start()) {
        nv::bench::CannotRun("reopen", "pulseaudio: did not start");
    }
    const std::string tone = dir.File("tone.wav");
    MakeTone(tone, 440, 60, 0.5);
    const int device = StartEngineOnPulse(0);
    if (device < 0) {
        nv::bench::CannotRun("reopen", "PulseAudio device: not listed");
    }
    audio::ChannelPlay(MakeCue(tone), 1);
    Wait(1500);
    std::vector<double> back, heard;
    for (int i = 0; i < 3; ++i) {
        server.Kill(SIGKILL);
        if (WaitUntil([&] { return audio::GetDeviceState(device) == audio::DEVICE_STATE_LOST; }, 5000) ==
            Clock::time_point{})
            break;
        Wait(500);
        if (!server.Start()) break;
        const auto socket = Clock::now();
        MonitorRecording rec;
        const auto ok = WaitUntil([&] { return audio::GetDeviceState(device) == audio::DEVICE_STATE_OK; }, 5000);
        if (ok != Clock::time_point{}) back.push_back(Ms(socket, ok));
        Wait(3000);
        const auto sound = rec.FirstSoundAfter(socket);
        if (sound != Clock::time_point{}) heard.push_back(Ms(socket, sound));
        rec.Stop();
    }
    audio::ShutdownEngine();
    std::printf("reopen-after-server-restart: %.0f ms median, %.0f ms worst (%zu of 3) | limit: 500 ms\n",
                Median(back), Worst(back), back.size());
    std::printf("heard-again-after-server-restart: %.0f ms median, %.0f ms worst (%zu of 3, a new parec's start "
                "included) | reopen: %.0f ms median\n",
                Median(heard), Worst(heard), heard.size(), Median(back));
    return 0;
}
