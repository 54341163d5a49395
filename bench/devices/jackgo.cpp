// Go on a JACK output (jackd's dummy back end at 48 kHz, 256-frame periods, started here): from
// ChannelPlay of a prepared cue to the start of the first JACK cycle in which the engine's port buffer
// held its sound (read by a client of the benchmark connected to the port), against one period + 1 ms.
// 20 Goes landing anywhere in a period; median and worst.
#include <jack/jack.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "BenchGuard.h"
#include "JackTestRig.h"
#include "SinkBench.h"

using namespace bench;

int main() {
    nv::bench::BenchGuard guard("jackgo", std::chrono::minutes(10));
    if (!audio::test::JackDummyServer::Installed()) {
        nv::bench::CannotRun("jackgo", "jackd: not installed");
    }
    Scratch dir;
    audio::test::JackDummyServer server(dir.Path(), 48000, 256);
    if (!server.Start()) {
        nv::bench::CannotRun("jackgo", "jackd: did not start");
    }
    audio::test::JackRecorder recorder;
    if (!recorder.Open("nvbench")) {
        nv::bench::CannotRun("jackgo", "recorder: no JACK client");
    }
    const std::string tone = dir.File("tone.wav");
    MakeTone(tone, 1000, 0.2, 0.5);
    audio::EngineOptions o;
    o.realDevices = true;
    audio::ResetEngine(o);
    audio::SetJackConnections({"nvbench:in_1", "nvbench:in_2"});
    int device = -1;
    audio::DeviceInfo info;
    for (audio::DWORD d = 1; audio::GetDeviceInfo(d, &info); ++d)
        if (std::string(info.driver) == "JACK") device = static_cast<int>(d);
    if (device < 0 || !audio::Init(device, 48000, audio::DEVICE_LATENCY)) {
        nv::bench::CannotRun("jackgo", "JACK device: not listed");
    }
    Wait(500);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pause(150, 250);
    std::vector<double> lat;
    for (int i = 0; i < 20; ++i) {
        const audio::HSTREAM m = MakeCue(tone);
        Wait(pause(rng));
        const jack_time_t t0 = jack_get_time();
        audio::ChannelPlay(m, 1);
        Wait(300);
        audio::ProcessEvents();
        const std::uint64_t cycle = recorder.FirstSoundAfter(t0, 0.05f);
        if (cycle) lat.push_back(std::max(0.0, (static_cast<double>(cycle) - static_cast<double>(t0)) / 1000.0));
        Wait(100);
    }
    audio::ShutdownEngine();
    const double period = 1000.0 * server.Period() / server.Rate();
    std::printf("jack-go-to-port-buffer: %.2f ms median, %.2f ms worst (%zu of 20) | one period + 1 ms: %.2f ms\n",
                Median(lat), lat.empty() ? -1.0 : *std::max_element(lat.begin(), lat.end()), lat.size(),
                period + 1.0);
    return 0;
}
