// End to end on a real JACK server (jackd's dummy back end, started by the test): the engine's JACK
// output connects where the settings say (or to the server's playback ports), plays whole, keeps time
// when the server is killed under a playing cue, comes back with it, and closes cleanly. PortAudio must
// never join the server itself: its JACK client aborted the program at close once the server was gone.
#include <jack/jack.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "AudioTestSupport.h"
#include "JackTestRig.h"
#include "PulseTestServer.h"

namespace audio::test {
namespace {

using Clock = std::chrono::steady_clock;

// Device numbers start at 1. Returns the first device whose driver is "JACK", stopping when
// GetDeviceInfo fails, or -1 when there is none. A null driver is treated as an empty name.
int JackDeviceNumber() {
    DeviceInfo info;
    for (DWORD d = 1; GetDeviceInfo(d, &info); ++d)
        if (std::string(info.driver ? info.driver : "") == "JACK") return static_cast<int>(d);
    return -1;
}

// Polls done every 10 ms and runs ProcessEvents each time, so queued syncs and notices reach the
// test while it waits. Returns false once limit passes without done holding.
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

// Builds the chain a cue uses: a decoding file stream, wrapped by a decoding tempo stream that
// frees it, fed to a mixer that ends with its input. Returns {mixer, tempo}; syncs and positions
// are read from the tempo handle.
std::pair<HSTREAM, HSTREAM> PlayCue(const std::string& file) {
    const HSTREAM s = StreamCreateFile(0, file.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    const HSTREAM m = Mixer_StreamCreate(44100, 2, MIXER_END | STREAM_AUTOFREE);
    Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX | STREAM_AUTOFREE | MIXER_CHAN_NORAMPIN);
    ChannelUpdate(t, 0);
    ChannelPlay(m, 1);
    return {m, t};
}

// Returns false when the source port does not exist as well as when it is not connected to `to`.
bool Connected(jack_client_t* c, const char* from, const char* to) {
    jack_port_t* p = jack_port_by_name(c, from);
    return p && jack_port_connected_to(p, to);
}

// Each test gets its own dummy jackd. TearDown shuts the engine down before resetting the server,
// so the engine's JACK client is gone before its server at teardown.
class JackEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!JackDummyServer::Installed()) GTEST_SKIP() << "jackd is not installed";
        server = std::make_unique<JackDummyServer>(dir.path());
        ASSERT_TRUE(server->Start()) << "jackd did not start";
    }
    void TearDown() override {
        ShutdownEngine();
        server.reset();
    }
    TempFolder dir;
    std::unique_ptr<JackDummyServer> server;
};

TEST_F(JackEndToEndTest, AToneReachesThePortsTheSettingsNameWhole) {
    JackRecorder recorder;
    ASSERT_TRUE(recorder.Open("nvrecorder"));
    EngineOptions o;
    o.realDevices = true;
    ResetEngine(o);
    // Set after ResetEngine and before Init, so the ports are named by the time the JACK output
    // opens.
    SetJackConnections({"nvrecorder:in_1", "nvrecorder:in_2"});
    const int device = JackDeviceNumber();
    ASSERT_GT(device, 0) << "no JACK device although a server runs";
    ASSERT_TRUE(Init(device, 44100, DEVICE_LATENCY)) << ErrorGetCode();
    Info info;
    ASSERT_TRUE(GetInfo(&info));
    // The server runs at JackDummyServer's default rate of 48000 although Init asked for 44100.
    EXPECT_EQ(info.freq, static_cast<DWORD>(server->Rate())) << "the output runs at the server's rate";
    EXPECT_TRUE(Connected(recorder.Client(), "norvane:out_1", "nvrecorder:in_1"));
    EXPECT_TRUE(Connected(recorder.Client(), "norvane:out_2", "nvrecorder:in_2"));
    EXPECT_FALSE(Connected(recorder.Client(), "norvane:out_1", "system:playback_1"))
        << "the settings named other ports";
    // Nobody but the test and the engine's own client joined the server.
    char* portAudio = jack_get_uuid_for_client_name(recorder.Client(), "PortAudio");
    EXPECT_EQ(portAudio, nullptr) << "PortAudio joined the JACK server as a client of its own";
    if (portAudio) jack_free(portAudio);

    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(1000, 0.5, 44100, 2, 0.5), 2, 44100);
    auto [m, t] = PlayCue(tone);
    std::atomic<bool> ended{false};
    // Mixer_ChannelSetSync because t is a mixer input. The flag is atomic because the sync may run
    // off the test's thread.
    Mixer_ChannelSetSync(
        t, SYNC_END, 0, [](HSYNC, DWORD, DWORD, void* u) { *static_cast<std::atomic<bool>*>(u) = true; }, &ended);
    ASSERT_TRUE(WaitFor([&] { return ended.load(); }, std::chrono::seconds(5)));
    // Gives the last cycles time to reach the recorder after the end sync.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<float> left = recorder.Take(0);
    // first starts past the end, so if it keeps that value no sample above 0.01 arrived.
    std::size_t first = left.size(), last = 0;
    float peak = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) > 0.01f) {
            first = std::min(first, i);
            last = i;
        }
        peak = std::max(peak, std::fabs(left[i]));
    }
    ASSERT_LT(first, left.size()) << "nothing reached the recorder";
    EXPECT_NEAR(peak, 0.5f, 0.02f);
    // Half a second of tone spans 0.5 × the server rate in recorded frames (24000 at 48000)
    // whatever the file's rate; 48 frames is 1 ms at 48000.
    EXPECT_NEAR(static_cast<double>(last - first), 0.5 * server->Rate(), 48.0) << "shortened or stretched";
}

TEST_F(JackEndToEndTest, AServerKilledUnderAPlayingCueKeepsItsTimeAndComesBackToPlaybackPorts) {
    EngineOptions o;
    o.realDevices = true;
    ResetEngine(o);
    struct Notices {
        std::mutex mutex;
        std::vector<std::pair<DWORD, std::string>> list;
        // Counts the notices with the given state whose text contains `words`.
        int Count(DWORD state, const char* words) {
            std::lock_guard<std::mutex> lock(mutex);
            int n = 0;
            for (const auto& [s, text] : list)
                n += s == state && text.find(words) != std::string::npos;
            return n;
        }
    } notices;
    // The notifier may run on another thread, so each append takes the same mutex that Count
    // takes.
    SetDeviceNotifier([&notices](DWORD, DWORD state, const std::string& text) {
        std::lock_guard<std::mutex> lock(notices.mutex);
        notices.list.emplace_back(state, text);
    });
    const int device = JackDeviceNumber();
    ASSERT_GT(device, 0);
    ASSERT_TRUE(Init(device, 44100, DEVICE_LATENCY)) << ErrorGetCode();
    {
        // The probe is closed at the end of this block, before the server is killed.
        JackRecorder probe;
        ASSERT_TRUE(probe.Open("nvprobe2"));
        EXPECT_TRUE(Connected(probe.Client(), "norvane:out_1", "system:playback_1"))
            << "without settings the output goes to the server's playback ports";
    }
    const std::string tone = dir.File("long.wav");
    WriteWav(tone, Sine(440, 20.0, 44100, 2, 0.5), 2, 44100);
    auto [m, t] = PlayCue(tone);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // SIGKILL gives jackd no chance to tell its clients, so the engine must notice the loss on its
    // own.
    server->Kill(SIGKILL);  // as a crash
    ASSERT_TRUE(WaitFor([&] { return GetDeviceState(device) == DEVICE_STATE_LOST; }, std::chrono::seconds(4)))
        << "the loss was not noticed";
    // The position is read twice 1.2 s apart and must advance by more than 0.9 s, so the cue keeps
    // its clock while no server runs.
    const double before = ChannelBytes2Seconds(t, ChannelGetPosition(t, POS_BYTE));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const double after = ChannelBytes2Seconds(t, ChannelGetPosition(t, POS_BYTE));
    EXPECT_GT(after - before, 0.9) << "the cue's time stopped with the server";
    EXPECT_EQ(ChannelIsActive(m), ACTIVE_PLAYING);

    // Starts jackd again under the same server name. With no connection settings, the engine must
    // rejoin and reach system:playback again.
    ASSERT_TRUE(server->Start()) << "jackd did not start again";
    ASSERT_TRUE(WaitFor([&] { return GetDeviceState(device) == DEVICE_STATE_OK; }, std::chrono::seconds(5)))
        << "the output did not come back";
    JackRecorder recorder;
    ASSERT_TRUE(recorder.Open("nvrecorder"));
    ASSERT_TRUE(recorder.Connect("norvane:out_1", 0));
    EXPECT_TRUE(Connected(recorder.Client(), "norvane:out_1", "system:playback_1"));
    EXPECT_TRUE(WaitFor(
        [&] {
            const auto left = recorder.Take(0);
            // 0.3 lies well below the tone's 0.5 amplitude and well above silence.
            return std::any_of(left.begin(), left.end(), [](float v) { return std::fabs(v) > 0.3f; });
        },
        std::chrono::seconds(3)))
        << "the cue that played through the loss is not heard again";
    ChannelStop(m);
    // Cleared before shutdown so that shutdown cannot add notices that would change the counts
    // below.
    SetDeviceNotifier({});
    ShutdownEngine();  // must end cleanly although the first server died under its clients
    // Exactly one of each over the run: neither the kill nor the restart was reported twice.
    EXPECT_EQ(notices.Count(DEVICE_STATE_LOST, "output lost"), 1);
    EXPECT_EQ(notices.Count(DEVICE_STATE_OK, "output back"), 1);
}

}  // namespace
}  // namespace audio::test
