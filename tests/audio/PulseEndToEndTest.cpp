// End to end: a tone played through the PulseAudio back end into a null sink of a server this test
// starts, recorded from the sink's monitor with parec and measured with sox.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AudioTestSupport.h"
#include "PulseTestServer.h"
#include "audio/engine/Device.h"
#include "audio/engine/Engine.h"
#include "audio/engine/PulseBackend.h"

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

namespace audio::test {
namespace {

// The left and right channels of a 16-bit WAV file that parec wrote, in -1..1.
bool ReadRecording(const std::string& path, std::vector<float>& left, std::vector<float>& right) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                                   static_cast<std::uint32_t>(bytes[at + 7]) << 24;
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            for (std::size_t i = at + 8; i + 4 <= bytes.size(); i += 4) {
                left.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8) / 32768.0f);
                right.push_back(static_cast<std::int16_t>(bytes[i + 2] | bytes[i + 3] << 8) / 32768.0f);
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// Cue A plays on the left; a Go of cue B (a slow sine on the right) is mixed into what the server
// already holds of A. B must be heard as its file has it, to its last sample, A without a seam where
// the queue was written again.
TEST(PulseEndToEndTest, AGoMixedIntoTheQueueIsHeardWholeAndLeavesWhatPlaysUntouched) {
    for (const char* tool : {"pulseaudio", "parec"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    TempFolder dir;
    PulseTestServer server(dir.path());
    ASSERT_TRUE(server.Start()) << "pulseaudio did not start";
    // Recording first: an idle null sink renders seconds ahead until something asks for a short latency.
    const std::string recording = dir.File("recorded.wav");
    const pid_t recorder = server.Record(recording);
    ASSERT_GT(recorder, 0);
    EngineOptions o;
    o.realDevices = true;
    ResetEngine(o);
    const int device = PulseDeviceNumber();
    ASSERT_GT(device, 0);
    ASSERT_TRUE(Init(device, 44100, DEVICE_LATENCY)) << ErrorGetCode();
    Info info;
    ASSERT_TRUE(GetInfo(&info));
    ASSERT_GE(info.queue, 200u) << "the server keeps no long queue";

    constexpr double kHzA = 440, kHzB = 200, kAmp = 0.5;
    const std::string a = dir.File("a.wav"), b = dir.File("b.wav");
    WriteWav(a, Sine(kHzA, 3.0, 44100, 2, kAmp), 2, 44100);
    WriteWav(b, Sine(kHzB, 1.0, 44100, 2, kAmp), 2, 44100);
    // A stream just opened may be held back by the server for a second or so.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));

    auto cue = [](const std::string& file, float pan) {
        const HSTREAM s = StreamCreateFile(0, file.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
        const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
        const HSTREAM m = Mixer_StreamCreate(44100, 2, MIXER_END | STREAM_AUTOFREE);
        Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX | STREAM_AUTOFREE | MIXER_CHAN_NORAMPIN);
        ChannelSetAttribute(t, ATTRIB_PAN, pan);
        ChannelUpdate(t, 0);
        return std::pair{m, t};
    };
    auto [ma, ta] = cue(a, -1.0f);
    auto [mb, tb] = cue(b, 1.0f);
    std::atomic<bool> ended{false};
    Mixer_ChannelSetSync(
        tb, SYNC_END, 0, [](HSYNC, DWORD, DWORD, void* u) { *static_cast<std::atomic<bool>*>(u) = true; },
        &ended);
    ASSERT_TRUE(ChannelPlay(ma, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(ChannelPlay(mb, 1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << "B's end was never heard";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StopProcess(recorder, SIGINT);
    // A server that ran dry played on without us: what it skipped is missing from A and B alike.
    const auto* backend = dynamic_cast<PulseBackend*>(CurrentEngine().GetDevice(device)->GetBackend());
    ASSERT_NE(backend, nullptr);
    const std::int64_t dry = backend->Underruns();
    ShutdownEngine();

    std::vector<float> left, right;
    ASSERT_TRUE(ReadRecording(recording, left, right)) << recording;
    if (dry > 0)
        GTEST_SKIP() << "the server ran dry " << dry << " time(s) (the machine was too busy for it): the gaps "
                     << "that left in the recording would hide what the rewrite did";
    // B: from the first sample above the noise to the last.
    constexpr float kThreshold = 0.005f;
    std::size_t first = right.size(), last = 0;
    for (std::size_t i = 0; i < right.size(); ++i) {
        if (std::fabs(right[i]) > kThreshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, right.size()) << "B was not heard";
    ASSERT_GT(last, 44100u) << "B was not heard to its end";
    // B sounds as its file has it, sample for sample, from its first sample heard to its last: where it
    // begins is found from its end (its last sample lies 44099 after its first). The queue was written
    // again between the two; a stretch doubled or skipped there shows. How much of its start a busy
    // machine cost (the mix wrote after the server had played on) is a latency, not checked here.
    double bestError = 1e9;
    std::size_t start = 0;
    for (std::size_t s0 = last - 44103; s0 <= last - 44095; ++s0) {
        double e = 0;
        for (std::size_t i = first; i <= last; ++i)
            e = std::max(e, std::fabs(right[i] - kAmp * std::sin(2 * M_PI * kHzB * static_cast<double>(i - s0) / 44100)));
        if (e < bestError) {
            bestError = e;
            start = s0;
        }
    }
    std::size_t wrongFrom = first;
    while (wrongFrom <= last &&
           std::fabs(right[wrongFrom] - kAmp * std::sin(2 * M_PI * kHzB * static_cast<double>(wrongFrom - start) / 44100)) < 0.01)
        ++wrongFrom;
    EXPECT_LT(bestError, 0.01) << "B is not its file from sample " << first << " to " << last
                               << ": a stretch was doubled or skipped (from sample " << wrongFrom << ", "
                               << wrongFrom - start << " into B)";
    RecordProperty("BStartNotHeardFrames", static_cast<int>(first > start ? first - start - 1 : 0));
    // A, around B's start (where the queue was written again): a pure sine follows its recurrence
    // x[n+1] = 2 cos(w) x[n] - x[n-1]; a skipped or doubled stretch breaks it.
    const double c = 2 * std::cos(2 * M_PI * kHzA / 44100);
    const std::size_t from = first > 44100 / 2 ? first - 44100 / 2 : 1;
    double worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t n = from; n + 1 < std::min(left.size(), first + 44100 / 2); ++n) {
        const double r = std::fabs(left[n + 1] - c * left[n] + left[n - 1]);
        if (r > worst) {
            worst = r;
            worstAt = n;
        }
    }
    EXPECT_LT(worst, 0.01) << "A has a seam at sample " << worstAt << " (B starts at " << first << ")";
    double peak = 0;
    for (std::size_t n = from; n < first; ++n)
        peak = std::max(peak, static_cast<double>(std::fabs(left[n])));
    EXPECT_NEAR(peak, kAmp, 0.02) << "A was not playing when B came";
}

}  // namespace
}  // namespace audio::test

namespace audio::test {
namespace {

// The device list with a sound server running: its sinks first, the one it plays to by default as
// device 1, each by the name people see; ALSA's own routes into that server are not listed beside them.
TEST(PulseEndToEndTest, TheServersSinksComeFirstItsDefaultAsDeviceOne) {
    for (const char* tool : {"pulseaudio", "pactl"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    TempFolder dir;
    PulseTestServer server(dir.path());
    ASSERT_TRUE(server.Start()) << "pulseaudio did not start";
    RunCommand("pactl load-module module-null-sink sink_name=nvstage sink_properties=device.description=Stage "
               "channels=4 >/dev/null 2>&1");
    RunCommand("pactl set-default-sink nvstage >/dev/null 2>&1");
    EngineOptions o;
    o.realDevices = true;
    ResetEngine(o);
    std::vector<std::pair<std::string, std::string>> devices;  // name, driver
    DeviceInfo info;
    for (DWORD d = 1; GetDeviceInfo(d, &info); ++d)
        devices.emplace_back(info.name ? info.name : "", info.driver ? info.driver : "");
    ASSERT_GE(devices.size(), 2u);
    EXPECT_EQ(devices[0], std::make_pair(std::string("Stage"), std::string("PulseAudio")));
    EXPECT_EQ(devices[1].second, "PulseAudio");
    EXPECT_NE(devices[1].first, "Stage");
    for (const auto& [name, driver] : devices) {
        EXPECT_NE(name, "pulse") << "ALSA's route into the server is listed beside it";
        EXPECT_NE(name, "default") << "ALSA's default (the server) is listed beside it";
        EXPECT_NE(driver, "JACK Audio Connection Kit") << "PortAudio lists JACK";
    }
    // The default sink plays with its own channel count, and a device is found again by its name.
    ASSERT_TRUE(Init(1, 44100, DEVICE_LATENCY)) << ErrorGetCode();
    Info i;
    ASSERT_TRUE(GetInfo(&i));
    EXPECT_EQ(i.speakers, 4u);
    ShutdownEngine();
    ResetEngine(o);
    ASSERT_TRUE(GetDeviceInfo(1, &info));
    EXPECT_STREQ(info.name, "Stage");
    ShutdownEngine();
}

}  // namespace
}  // namespace audio::test
