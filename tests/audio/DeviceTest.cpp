// Devices and transport: initialisation, the per-thread current device, play/pause/stop, and the
// "no sound" device that keeps real time on its own thread.
#include <atomic>
#include <chrono>
#include <thread>

#include "AudioTestSupport.h"

namespace audio::test {
namespace {

// Adds nothing to the fixture; it exists to name the test group.
class DeviceTest : public OfflineEngineTest {};

// Device 0 is listed too. Device 1 was initialised by SetUp, device 2 is listed but not
// initialised, and 3 lies past the two offline devices.
TEST_F(DeviceTest, DevicesAreListedAndInitialisedOnce) {
    DeviceInfo info;
    ASSERT_TRUE(GetDeviceInfo(0, &info));
    ASSERT_TRUE(GetDeviceInfo(1, &info));
    EXPECT_STREQ(info.name, "Offline Stereo");
    EXPECT_NE(info.flags & DEVICE_INIT, 0u);
    ASSERT_TRUE(GetDeviceInfo(2, &info));
    EXPECT_EQ(info.flags & DEVICE_INIT, 0u);
    EXPECT_FALSE(GetDeviceInfo(3, &info));
    EXPECT_EQ(ErrorGetCode(), ERROR_DEVICE);
    EXPECT_FALSE(Init(1, kRate, 0));
    EXPECT_EQ(ErrorGetCode(), ERROR_ALREADY);
    EXPECT_FALSE(SetDevice(2));
    EXPECT_EQ(ErrorGetCode(), ERROR_INIT);
    // Initialising device 2 makes it current for this thread, so GetInfo reports 8 speakers until
    // SetDevice(1).
    ASSERT_TRUE(Init(2, kRate, DEVICE_LATENCY));
    Info i;
    ASSERT_TRUE(GetInfo(&i));
    EXPECT_EQ(i.speakers, 8u);
    ASSERT_TRUE(SetDevice(1));
    ASSERT_TRUE(GetInfo(&i));
    EXPECT_EQ(i.speakers, 2u);
    EXPECT_EQ(GetDevice(), 1u);
}

TEST_F(DeviceTest, CurrentDeviceIsPerThread) {
    ASSERT_TRUE(Init(2, kRate, 0));
    ASSERT_TRUE(SetDevice(1));
    DWORD other = 0;
    // The other thread's SetDevice(2) leaves this thread on device 1. The join comes before
    // `other` is read.
    std::thread([&] {
        SetDevice(2);
        other = GetDevice();
    }).join();
    EXPECT_EQ(other, 2u);
    EXPECT_EQ(GetDevice(), 1u);
    // Streams are made on the calling thread's device.
    const HSTREAM m = Mixer_StreamCreate(kRate, 2, 0);
    EXPECT_EQ(ChannelGetDevice(m), 1u);
}

TEST_F(DeviceTest, PlayPauseResumeStop) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(440, 1.0, kRate, 2), 2, kRate);
    auto [m, s] = PlayFile(path);
    EXPECT_EQ(ChannelIsActive(m), ACTIVE_PLAYING);
    Render(1000);
    ASSERT_TRUE(ChannelPause(m));
    EXPECT_EQ(ChannelIsActive(m), ACTIVE_PAUSED);
    // Pausing a stream that is already paused fails.
    EXPECT_FALSE(ChannelPause(m));
    const QWORD at = ChannelGetPosition(s, POS_BYTE);
    const auto silent = Render(1000);
    // A paused mixer mixes exact silence, and its source's position does not move.
    EXPECT_EQ(Rms(silent.data(), silent.size()), 0.0);
    EXPECT_EQ(ChannelGetPosition(s, POS_BYTE), at);
    ASSERT_TRUE(ChannelPlay(m, 0));  // continue where it was
    Render(1000);
    // 1000 stereo float frames are 1000 × 2 × 4 = 8000 bytes of the decoding source.
    EXPECT_EQ(ChannelGetPosition(s, POS_BYTE), at + 8000);
    // The low 16 bits of the level word must exceed 10000 for the 0.5-amplitude tone.
    EXPECT_GT(ChannelGetLevel(m) & 0xFFFF, 10000u);
    ASSERT_TRUE(ChannelStop(m));
    EXPECT_EQ(ChannelIsActive(m), ACTIVE_STOPPED);
    // A stopped mixer reports a level of 0.
    EXPECT_EQ(ChannelGetLevel(m), 0u);
}

TEST_F(DeviceTest, StoppedOutputRefusesToPlayUntilStarted) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(440, 1.0, kRate, 2), 2, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    const HSTREAM m = Mixer_StreamCreate(kRate, 2, 0);
    ASSERT_TRUE(Mixer_StreamAddChannel(m, s, MIXER_CHAN_MATRIX));
    // With the output stopped, ChannelPlay fails with ERROR_START until Start runs.
    ASSERT_TRUE(Stop());
    EXPECT_FALSE(ChannelPlay(m, 1));
    EXPECT_EQ(ErrorGetCode(), ERROR_START);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(ChannelPlay(m, 1));
}

TEST_F(DeviceTest, StoppingTheOutputStopsAndReleasesWhatPlayed) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(440, 1.0, kRate, 2), 2, kRate);
    HSTREAM mixers[2];
    for (int i = 0; i < 2; ++i) {
        const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
        // Mixer 0 is plain and mixer 1 is auto-free. Both take their source with STREAM_AUTOFREE.
        mixers[i] = Mixer_StreamCreate(kRate, 2, i == 0 ? 0 : STREAM_AUTOFREE);
        ASSERT_TRUE(Mixer_StreamAddChannel(mixers[i], s, MIXER_CHAN_MATRIX | STREAM_AUTOFREE));
        ASSERT_TRUE(ChannelPlay(mixers[i], 1));
    }
    const HSTREAM keep = mixers[0], autoFreed = mixers[1];
    bool freed = false;
    auto onFree = [](HSYNC, DWORD, DWORD, void* u) { *static_cast<bool*>(u) = true; };
    // The SYNC_FREE callback sets `freed` when the auto-free mixer's handle is released.
    ASSERT_NE(ChannelSetSync(autoFreed, SYNC_FREE, 0, onFree, &freed), 0u);
    Render(500);
    // Stop halts every playing mixer, so the Render after Start gives silence.
    ASSERT_TRUE(Stop());
    ASSERT_TRUE(Start());
    const auto out = Render(500);
    EXPECT_EQ(Rms(out.data(), out.size()), 0.0);
    EXPECT_EQ(ChannelIsActive(keep), ACTIVE_STOPPED);
    // The free sync is delivered by ProcessEvents, so `freed` is read only after this call.
    ProcessEvents();
    EXPECT_TRUE(freed);
    // The released handle reads as stopped and leaves ERROR_HANDLE.
    EXPECT_EQ(ChannelIsActive(autoFreed), ACTIVE_STOPPED);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    EXPECT_TRUE(ChannelPlay(keep, 0));  // a mixer that was not auto-free can be played again
}

TEST_F(DeviceTest, MasterVolumeScalesTheDeviceOutput) {
    const std::string path = dir.File("dc.wav");
    // 0.5 in a 16-bit file reads back as Quantised16(0.5) = 16384/32768 = 0.5, so the first sample
    // at volume 0.25 is 0.125.
    WriteWav(path, Constant({0.5f, 0.5f}, 4000), 2, kRate);
    PlayFile(path);
    ASSERT_TRUE(SetVolume(0.25f));
    const auto out = Render(10);
    EXPECT_FLOAT_EQ(out[0], Quantised16(0.5f) * 0.25f);
    // 1.5 and NaN are both refused, and the volume stays at 0.25.
    EXPECT_FALSE(SetVolume(1.5f));
    EXPECT_FALSE(SetVolume(std::nanf("")));
    EXPECT_EQ(GetVolume(), 0.25f);
}

TEST_F(DeviceTest, ConfigurationRoundTrips) {
    struct Case {
        DWORD option, value;
    };
    for (const Case& c :
         {Case{CONFIG_BUFFER, 120}, Case{CONFIG_UPDATEPERIOD, 10}, Case{CONFIG_CURVE_VOL, 1},
          Case{CONFIG_FLOATDSP, 1}, Case{CONFIG_UPDATETHREADS, 4}, Case{CONFIG_MIXER_BUFFER, 2}}) {
        ASSERT_TRUE(SetConfig(c.option, c.value)) << c.option;
        EXPECT_EQ(GetConfig(c.option), c.value);
    }
    // An unknown option number fails with ERROR_ILLPARAM.
    EXPECT_FALSE(SetConfig(999, 1));
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    EXPECT_EQ(GetVersion() >> 16, 0x0204u);
    EXPECT_EQ(FX_GetVersion() >> 16, 0x0204u);
}

// The "no sound" device: real time on its own thread, commands through the queue, syncs through the
// notifier and ProcessEvents.
TEST(NoSoundDeviceTest, PlaysInRealTimeAndDeliversTheEndSync) {
    // Without real devices, device 0 is the "no sound" device, which mixes on its own thread.
    EngineOptions o;
    o.realDevices = false;
    ResetEngine(o);
    TempFolder dir;
    ASSERT_TRUE(Init(0, 44100, 0));
    const std::string path = dir.File("short.wav");
    WriteWav(path, Sine(440, 0.3, 44100, 2), 2, 44100);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    // MIXER_END lets the mixer end with its source, and STREAM_AUTOFREE frees it afterwards.
    // FX_FREESOURCE frees the file stream together with the tempo stream.
    const HSTREAM m = Mixer_StreamCreate(44100, 2, MIXER_END | STREAM_AUTOFREE);
    ASSERT_TRUE(Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX | STREAM_AUTOFREE));
    std::atomic<int> wakes{0};
    // The notifier is called from the engine's thread, so the counter is atomic.
    SetEventNotifier([&] { wakes.fetch_add(1); });
    std::atomic<bool> ended{false};
    // The end sync is set on the tempo stream as a mixer source. It fires when the 0.3 s file runs
    // out.
    ASSERT_NE(Mixer_ChannelSetSync(
                  t, SYNC_END, 0,
                  [](HSYNC, DWORD, DWORD, void* u) { *static_cast<std::atomic<bool>*>(u) = true; }, &ended),
              0u);
    ASSERT_TRUE(ChannelUpdate(t, 0));
    ASSERT_TRUE(ChannelPlay(m, 1));
    // A change made while it plays travels through the command queue.
    ASSERT_TRUE(ChannelSlideAttribute(t, ATTRIB_VOL, 0.5f, 20));
    // The 5 s limit keeps a missing sync from hanging the test, since the file ends long before
    // that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ended);
    // The auto-free chain goes once the mix has let go of it and its release was processed; the notifier
    // runs on its own thread, so both are awaited (bounded).
    bool gone = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((!gone || wakes.load() == 0) && std::chrono::steady_clock::now() < until) {
        ProcessEvents();
        // A live mixer that is not sliding also returns false here, so `gone` also needs
        // ERROR_HANDLE, which shows the handle was released.
        gone = !ChannelIsSliding(m, ATTRIB_VOL) && ErrorGetCode() == ERROR_HANDLE;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(gone);
    EXPECT_GT(wakes.load(), 0);
    // The notifier is cleared before shutdown, so the engine no longer calls a lambda that
    // captures this test's locals.
    SetEventNotifier({});
    ShutdownEngine();
}

TEST(NoSoundDeviceTest, ChangesReadBackAtOnceWhileTheMixRuns) {
    EngineOptions o;
    o.realDevices = false;
    ResetEngine(o);
    TempFolder dir;
    ASSERT_TRUE(Init(0, 44100, 0));
    const std::string path = dir.File("long.wav");
    WriteWav(path, Sine(440, 5.0, 44100, 2), 2, 44100);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    const HSTREAM m = Mixer_StreamCreate(44100, 2, MIXER_END);
    ASSERT_TRUE(Mixer_StreamAddChannel(m, s, MIXER_CHAN_MATRIX));
    ASSERT_TRUE(ChannelPlay(m, 1));
    for (int i = 0; i < 50; ++i) {
        // Volumes run from 0.01 to 0.50. Each one must read back exactly right away, without
        // waiting for the mix thread.
        const float v = 0.01f * (i + 1);
        ASSERT_TRUE(ChannelSetAttribute(s, ATTRIB_VOL, v));
        float back = -1;
        ASSERT_TRUE(ChannelGetAttribute(s, ATTRIB_VOL, &back));
        EXPECT_EQ(back, v);
        // The pan slide alternates direction and lasts 10 s, so it is still running when checked
        // on the next line.
        ASSERT_TRUE(ChannelSlideAttribute(s, ATTRIB_PAN, i % 2 ? 1.0f : -1.0f, 10000));
        EXPECT_TRUE(ChannelIsSliding(s, ATTRIB_PAN));
        ASSERT_TRUE(ChannelPause(m));
        EXPECT_EQ(ChannelIsActive(m), ACTIVE_PAUSED);
        ASSERT_TRUE(ChannelPlay(m, 0));
        EXPECT_EQ(ChannelIsActive(m), ACTIVE_PLAYING);
        // The short sleep lets the mix thread run between rounds, so the commands interleave with
        // mixing.
        std::this_thread::sleep_for(std::chrono::microseconds(700));
    }
    ShutdownEngine();
}

TEST(NoSoundDeviceTest, StopAndFreeWhilePlayingAreHarmless) {
    EngineOptions o;
    o.realDevices = false;
    ResetEngine(o);
    TempFolder dir;
    ASSERT_TRUE(Init(0, 44100, 0));
    const std::string path = dir.File("long.wav");
    WriteWav(path, Sine(440, 3.0, 44100, 2), 2, 44100);
    for (int round = 0; round < 20; ++round) {
        const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
        // Odd rounds make the mixer auto-free.
        const HSTREAM m = Mixer_StreamCreate(44100, 2, MIXER_END | (round % 2 ? STREAM_AUTOFREE : 0));
        ASSERT_TRUE(Mixer_StreamAddChannel(m, s, MIXER_CHAN_MATRIX | STREAM_AUTOFREE));
        ASSERT_TRUE(ChannelPlay(m, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        // The source is seeked while the mix thread may be reading it.
        ChannelSetPosition(s, ChannelSeconds2Bytes(s, 1.0), POS_BYTE);
        // Rounds 0, 3, 6 and so on free the mixer outright, and the other rounds only stop it.
        if (round % 3 == 0) {
            EXPECT_TRUE(StreamFree(m));
        } else {
            EXPECT_TRUE(ChannelStop(m));
        }
        ProcessEvents();
    }
    // Shutdown runs with stopped mixers still left over from the rounds that did not free them.
    ShutdownEngine();
}

}  // namespace
}  // namespace audio::test
