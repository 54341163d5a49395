// A Fade press on a PulseAudio null sink at the default settings: from the fade's slide (what the Fade
// button starts: a logarithmic slide of the cue's channel to silence over 2 s) to the first 1 ms at the
// sink's monitor whose peak is 1.5 % below the steady tone (read through parec with a 10 ms fragment;
// the fade itself takes about 2.6 ms to come down that far). 10 presses; median and worst.
#include <algorithm>
#include <cstdio>

#include "PulseTestServer.h"
#include "BenchGuard.h"
#include "SinkBench.h"

using namespace bench;

int main() {
    nv::bench::BenchGuard guard("fade", std::chrono::minutes(10));
    if (!HaveTools("fade")) return 0;
    Scratch dir;
    audio::test::PulseTestServer server(dir.Path());
    if (!server.Start()) {
        nv::bench::CannotRun("fade", "pulseaudio: did not start");
    }
    const std::string tone = dir.File("tone.wav");
    constexpr double kAmplitude = 0.5;
    MakeTone(tone, 1000, 3, kAmplitude);
    MonitorRecording rec;
    Wait(300);
    if (StartEngineOnPulse(0) < 0) {
        nv::bench::CannotRun("fade", "PulseAudio device: not listed");
    }
    Wait(1500);
    std::vector<double> engine;
    for (int i = 0; i < 10; ++i) {
        const audio::HSTREAM s =
            audio::StreamCreateFile(0, tone.c_str(), 0, 0, audio::STREAM_DECODE | audio::SAMPLE_FLOAT);
        const audio::HSTREAM t = audio::FX_TempoCreate(s, audio::STREAM_DECODE | audio::FX_FREESOURCE);
        const audio::HSTREAM m = audio::Mixer_StreamCreate(44100, 2, audio::MIXER_END | audio::STREAM_AUTOFREE);
        audio::Mixer_StreamAddChannel(m, t, audio::MIXER_CHAN_MATRIX | audio::STREAM_AUTOFREE);
        audio::ChannelPlay(m, 1);
        Wait(500 + 7 * i);
        const auto t0 = Clock::now();
        audio::ChannelSlideAttribute(t, audio::ATTRIB_VOL | audio::SLIDE_LOG, -1.0f, 2000);
        Wait(300);
        audio::ProcessEvents();
        const auto changed = rec.FirstBelowAfter(t0, kAmplitude * 0.985);
        if (changed != Clock::time_point{})
            engine.push_back(std::chrono::duration<double, std::milli>(changed - t0).count());
        audio::ChannelStop(m);
        Wait(100);
        audio::ProcessEvents();
    }
    audio::ShutdownEngine();
    rec.Stop();
    std::printf("fade-press-to-level-change: %.1f ms median, %.1f ms worst (%zu of 10) | limit: 10.0 ms median\n",
                Median(engine), engine.empty() ? -1.0 : *std::max_element(engine.begin(), engine.end()),
                engine.size());
    return 0;
}
