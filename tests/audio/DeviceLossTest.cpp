// Outputs that go away: the mix token, the sound card queue chosen from the settings, and a PulseAudio
// server killed and started again under a playing cue (real server, parec and sox).
#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioTestSupport.h"
#include "PulseTestServer.h"
#include "audio/engine/OutputBuffer.h"

namespace audio::test {
namespace {

using Clock = std::chrono::steady_clock;

class MixTokenTest : public OfflineEngineTest {};

TEST_F(MixTokenTest, TwoThreadsMixingOneDeviceNeverOverlap) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(440, 2.0, kRate, 2), 2, kRate);
    auto [m, s] = PlayFile(path);
    // A DSP procedure runs inside the mix: it sees whether another mix of the device is running and holds
    // the mix long enough for the other thread to try.
    struct Probe {
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
    } probe;
    ASSERT_TRUE(ChannelSetDSP(
        m,
        [](HDSP, DWORD, void*, DWORD, void* user) {
            auto* p = static_cast<Probe*>(user);
            if (p->inside.fetch_add(1) != 0) p->overlapped = true;
            const auto until = Clock::now() + std::chrono::microseconds(50);
            while (Clock::now() < until) {
            }
            p->inside.fetch_sub(1);
        },
        &probe, 0));
    ChannelSetPosition(s, 0, POS_BYTE);
    Device* d = CurrentEngine().GetDevice(1);
    std::atomic<int> refused{0};
    std::atomic<bool> refusedWithSound{false};
    auto mixer = [&] {
        std::vector<float> out(64 * 2);
        for (int i = 0; i < 1500; ++i) {
            std::fill(out.begin(), out.end(), 1.0f);
            if (!d->Mix(out.data(), 64)) {
                ++refused;
                for (float v : out)
                    if (v != 0.0f) refusedWithSound = true;
            }
        }
    };
    std::thread a(mixer), b(mixer);
    a.join();
    b.join();
    EXPECT_FALSE(probe.overlapped);
    EXPECT_GT(refused.load(), 0) << "the two threads never met: the test proved nothing";
    EXPECT_FALSE(refusedWithSound) << "a refused mix must output silence";
}

TEST(OutputBufferTest, QueueAndPeriodFollowTheSettings) {
    struct Case {
        unsigned bufferMs, periodMs;
        int rate;
        double deviceHigh;
        double latency;
        unsigned long period;
    };
    for (const Case& c : {
             Case{0, 5, 44100, 0.035, kAutomaticBufferMs / 1000.0, 221},  // automatic
             Case{0, 5, 48000, 0.200, 0.200, 240},                        // never below what the device asks
             Case{120, 10, 48000, 0.035, 0.120, 480},                     // explicit length and period
             Case{10, 20, 44100, 0.035, 0.010, 221},                      // two periods fit in the queue
             Case{9000, 5, 44100, 0.035, 5.0, 221},                       // longest
         }) {
        const OutputBuffer b = ChooseOutputBuffer(c.bufferMs, c.periodMs, c.rate, c.deviceHigh);
        EXPECT_DOUBLE_EQ(b.latencySeconds, c.latency) << c.bufferMs << " ms";
        EXPECT_EQ(b.periodFrames, c.period) << c.bufferMs << " ms";
    }
}

class DeviceSettingsTest : public OfflineEngineTest {};

TEST_F(DeviceSettingsTest, UpdateThreadsSizeTheDecoderPool) {
    EXPECT_TRUE(SetConfig(CONFIG_BUFFER, 0));  // automatic
    EXPECT_FALSE(SetConfig(CONFIG_BUFFER, 5));
    ASSERT_TRUE(SetConfig(CONFIG_UPDATETHREADS, 4));
    EXPECT_EQ(CurrentEngine().Pool().Threads(), 4);
    ASSERT_TRUE(SetConfig(CONFIG_UPDATETHREADS, 0));
    EXPECT_EQ(CurrentEngine().Pool().Threads(), 1);  // decoding needs one
    // Streams still decode after the pool shrank.
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(440, 1.0, kRate, 2), 2, kRate);
    auto [m, s] = PlayFile(path);
    ASSERT_TRUE(ChannelUpdate(s, 0));
    const auto out = Render(4410);
    EXPECT_GT(Rms(out.data(), out.size()), 0.1);
}

// Plays cue builders: file -> tempo -> mixer on the current device, played. Returns {mixer, tempo}.
std::pair<HSTREAM, HSTREAM> PlayCue(const std::string& file) {
    const HSTREAM s = StreamCreateFile(0, file.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    const HSTREAM m = Mixer_StreamCreate(44100, 2, MIXER_END | STREAM_AUTOFREE);
    Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX | STREAM_AUTOFREE | MIXER_CHAN_NORAMPIN);
    ChannelUpdate(t, 0);
    ChannelPlay(m, 1);
    return {m, t};
}

template <class Pred>
bool WaitFor(Pred done, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(DeviceLossTest, CueAfterTheSoundServerRestartsIsHeard) {
    for (const char* tool : {"pulseaudio", "parec", "sox"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    TempFolder dir;
    PulseTestServer server(dir.path());
    ASSERT_TRUE(server.Start()) << "pulseaudio did not start";
    EngineOptions o;
    o.realDevices = true;
    ResetEngine(o);
    struct Notices {
        std::mutex mutex;
        std::vector<std::pair<DWORD, std::string>> list;
        // Changes of state only (a refused real-time scheduling is reported too, without one).
        int Count(DWORD state, const char* words) {
            std::lock_guard<std::mutex> lock(mutex);
            int n = 0;
            for (const auto& [s, text] : list)
                n += s == state && text.find(words) != std::string::npos;
            return n;
        }
    } notices;
    SetDeviceNotifier([&notices](DWORD, DWORD state, const std::string& text) {
        std::lock_guard<std::mutex> lock(notices.mutex);
        notices.list.emplace_back(state, text);
    });
    const int device = PulseDeviceNumber();
    ASSERT_GT(device, 0) << "no device plays into the PulseAudio server";
    ASSERT_TRUE(Init(device, 44100, DEVICE_LATENCY)) << ErrorGetCode();
    EXPECT_EQ(GetDeviceState(device), DEVICE_STATE_OK);

    const std::string longTone = dir.File("long.wav");
    WriteWav(longTone, Sine(440, 20.0, 44100, 2, 0.5), 2, 44100);
    const std::string cue = dir.File("cue.wav");
    WriteWav(cue, Sine(1000, 1.0, 44100, 2, 0.5), 2, 44100);
    auto [playing, playingTempo] = PlayCue(longTone);
    ASSERT_EQ(ChannelIsActive(playing), ACTIVE_PLAYING);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    server.Kill(SIGKILL);  // as a crash
    ASSERT_TRUE(WaitFor([&] { return GetDeviceState(device) == DEVICE_STATE_LOST; }, std::chrono::seconds(4)))
        << "the loss was not noticed";
    // While the output is away its cue keeps time.
    const double before = ChannelBytes2Seconds(playingTempo, ChannelGetPosition(playingTempo, POS_BYTE));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double after = ChannelBytes2Seconds(playingTempo, ChannelGetPosition(playingTempo, POS_BYTE));
    EXPECT_GT(after - before, 1.0) << "the lost device stopped its cue's time";
    EXPECT_EQ(ChannelIsActive(playing), ACTIVE_PLAYING);

    ASSERT_TRUE(server.Start()) << "pulseaudio did not start again";
    ASSERT_TRUE(WaitFor([&] { return GetDeviceState(device) == DEVICE_STATE_OK; }, std::chrono::seconds(10)))
        << "the output did not come back";

    // A server that was just started may hold its sink's first second or so back (seen on a loaded
    // machine): what is measured starts after that.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // The cue that played through the loss is heard again.
    const std::string heardAgain = dir.File("again.wav");
    pid_t recorder = server.Record(heardAgain);
    ASSERT_GT(recorder, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    StopProcess(recorder, SIGINT);
    ChannelStop(playing);

    // A cue started after the restart is heard whole.
    const std::string recording = dir.File("cue-recorded.wav");
    recorder = server.Record(recording);
    ASSERT_GT(recorder, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto [m, t] = PlayCue(cue);
    ASSERT_EQ(ChannelIsActive(m), ACTIVE_PLAYING);
    EXPECT_TRUE(WaitFor([&] { return ChannelIsActive(m) != ACTIVE_PLAYING; }, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    StopProcess(recorder, SIGINT);
    SetDeviceNotifier({});
    ShutdownEngine();

    EXPECT_EQ(notices.Count(DEVICE_STATE_LOST, "output lost"), 1) << "the loss is reported once";
    EXPECT_EQ(notices.Count(DEVICE_STATE_OK, "output back"), 1) << "the return is reported once";
    const std::string again = RunCommand("sox '" + heardAgain + "' -n remix 1 stat 2>&1");
    EXPECT_NEAR(StatValue(again, "Rough   frequency"), 440, 30) << again;
    EXPECT_NEAR(StatValue(again, "Maximum amplitude"), 0.5, 0.05) << again;
    const std::string stat = ToneStat(recording);
    EXPECT_NEAR(StatValue(stat, "Maximum amplitude"), 0.5, 0.05) << stat;
    EXPECT_NEAR(StatValue(stat, "Rough   frequency"), 1000, 50) << stat;
    // Whole, from its first sample to its last; a busy machine may add a short gap inside (drop-outs
    // are measured by the benchmarks, not here).
    const double length = StatValue(stat, "Length \\(seconds\\)");
    EXPECT_GT(length, 0.95) << stat;
    EXPECT_LT(length, 1.5) << stat;
}

}  // namespace
}  // namespace audio::test
