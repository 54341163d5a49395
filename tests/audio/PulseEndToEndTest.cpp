// End to end: a tone played through the PulseAudio back end into a null sink of a server this test
// starts, recorded from the sink's monitor with parec and measured with sox.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AudioTestSupport.h"
#include "PulseTestServer.h"

namespace audio::test {
namespace {

TEST(PulseEndToEndTest, ToneReachesTheNullSinkWhole) {
    for (const char* tool : {"pulseaudio", "parec", "sox"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    TempFolder dir;
    PulseTestServer server(dir.path());
    ASSERT_TRUE(server.Start()) << "pulseaudio did not start";

    EngineOptions o;
    o.realDevices = true;
    ResetEngine(o);
    const int device = PulseDeviceNumber();
    ASSERT_EQ(device, 1) << "the server's default sink is not the first device";
    ASSERT_TRUE(Init(device, 44100, DEVICE_LATENCY)) << ErrorGetCode();

    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(1000, 1.0, 44100, 2, 0.5), 2, 44100);
    const std::string recording = dir.File("recorded.wav");
    const pid_t recorder = server.Record(recording);
    ASSERT_GT(recorder, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const HSTREAM s = StreamCreateFile(0, tone.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    Info di;
    ASSERT_TRUE(GetInfo(&di));
    const HSTREAM m = Mixer_StreamCreate(44100, di.speakers, MIXER_END | STREAM_AUTOFREE);
    ASSERT_TRUE(Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX | STREAM_AUTOFREE | MIXER_CHAN_NORAMPIN));
    std::atomic<bool> ended{false};
    Mixer_ChannelSetSync(
        t, SYNC_END, 0, [](HSYNC, DWORD, DWORD, void* u) { *static_cast<std::atomic<bool>*>(u) = true; },
        &ended);
    ChannelUpdate(t, 0);
    ASSERT_TRUE(ChannelPlay(m, 1)) << ErrorGetCode();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    StopProcess(recorder, SIGINT);
    ShutdownEngine();

    // The tone without the silence around it: its level, its pitch and how long it sounded.
    const std::string stat = ToneStat(recording);
    EXPECT_NEAR(StatValue(stat, "Maximum amplitude"), 0.5, 0.05) << stat;
    EXPECT_NEAR(StatValue(stat, "Rough   frequency"), 1000, 50) << stat;
    EXPECT_NEAR(StatValue(stat, "Length \\(seconds\\)"), 1.0, 0.05) << stat;
}

}  // namespace
}  // namespace audio::test
