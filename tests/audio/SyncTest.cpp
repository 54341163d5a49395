// Syncs: position and end syncs at their frames, in order, on the main thread or inside the mix; one-time
// and removed syncs; a loop made by a mix-time sync is seamless.
#include <vector>

#include "AudioTestSupport.h"
#include "audio/engine/SourceStream.h"

namespace audio::test {
namespace {

class SyncTest : public OfflineEngineTest {};

// Keeps the order of calls and the byte position each position sync saw when it ran.
struct Record {
    std::vector<std::string> calls;
    std::vector<QWORD> positions;
};

// Reads the position when called, so a mix-time sync records the frame at which it fired.
void RecordPos(HSYNC, DWORD channel, DWORD, void* user) {
    auto* r = static_cast<Record*>(user);
    r->calls.push_back("pos");
    r->positions.push_back(ChannelGetPosition(channel, POS_BYTE));
}
void RecordEnd(HSYNC, DWORD, DWORD, void* user) {
    static_cast<Record*>(user)->calls.push_back("end");
}

TEST_F(SyncTest, MixTimePositionSyncFiresAtItsFrame) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(300, 1.0, kRate, 2), 2, kRate);
    // Frames at block edges (255 and 256 for 256-frame renders), around 4096 and 8192, and the
    // file's last frame; positions are in bytes, 8 per float stereo frame.
    for (std::int64_t frame : {1, 255, 256, 4095, 8192, 30000, 44099}) {
        auto [m, s] = PlayFile(path);
        Record r;
        ASSERT_NE(ChannelSetSync(s, SYNC_POS | SYNC_MIXTIME, static_cast<QWORD>(frame) * 8, RecordPos, &r),
                  0u);
        // 200 blocks of 256 frames cover the whole 44100-frame file.
        for (int i = 0; i < 200; ++i)
            Render(256);
        ASSERT_EQ(r.positions.size(), 1u) << frame;
        EXPECT_EQ(r.positions[0], static_cast<QWORD>(frame) * 8);
        ChannelStop(m);
        // Stop and drain before the next frame's chain.
        ProcessEvents();
    }
}

TEST_F(SyncTest, MainThreadSyncsArriveInOrderThroughProcessEvents) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(300, 0.5, kRate, 2), 2, kRate);
    auto [m, s] = PlayFile(path);
    Record r;
    // The end sync is set first, yet calls come in stream order: 0.1 s, then 0.4 s, then the end.
    ASSERT_NE(Mixer_ChannelSetSync(s, SYNC_END, 0, RecordEnd, &r), 0u);
    ASSERT_NE(Mixer_ChannelSetSync(s, SYNC_POS, ChannelSeconds2Bytes(s, 0.1), RecordPos, &r), 0u);
    ASSERT_NE(Mixer_ChannelSetSync(s, SYNC_POS, ChannelSeconds2Bytes(s, 0.4), RecordPos, &r), 0u);
    // One second renders the whole half-second file, so all three syncs have happened before
    // events are processed.
    Render(kRate);
    EXPECT_TRUE(r.calls.empty());  // nothing runs before the main thread asks
    EXPECT_EQ(ProcessEvents(), 3);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"pos", "pos", "end"}));
}

TEST_F(SyncTest, OneTimeSyncFiresOnceAndIsGone) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(300, 1.0, kRate, 2), 2, kRate);
    auto [m, s] = PlayFile(path);
    Record r;
    // Frame 1000 in bytes; rewinding makes playback pass it a second time.
    const HSYNC h = ChannelSetSync(s, SYNC_POS | SYNC_ONETIME, 8 * 1000, RecordPos, &r);
    ASSERT_NE(h, 0u);
    Render(2000);
    ProcessEvents();
    ASSERT_TRUE(ChannelSetPosition(s, 0, POS_BYTE));
    Render(2000);
    ProcessEvents();
    EXPECT_EQ(r.calls.size(), 1u);
    // Once fired, the one-time sync is gone, so removing it fails as an unknown handle.
    EXPECT_FALSE(ChannelRemoveSync(s, h));
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
}

TEST_F(SyncTest, RemovedSyncNeverFires) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(300, 1.0, kRate, 2), 2, kRate);
    auto [m, s] = PlayFile(path);
    Record r;
    const HSYNC fired = ChannelSetSync(s, SYNC_POS, 8 * 1000, RecordPos, &r);
    const HSYNC later = ChannelSetSync(s, SYNC_POS, 8 * 3000, RecordPos, &r);
    // 2000 frames pass frame 1000 but not frame 3000.
    Render(2000);  // the first fires; its event is still waiting
    // Removing a sync whose event is still queued drops that event as well.
    ASSERT_TRUE(ChannelRemoveSync(s, fired));
    ASSERT_TRUE(ChannelRemoveSync(s, later));
    Render(4000);
    EXPECT_EQ(ProcessEvents(), 0);
    EXPECT_TRUE(r.calls.empty());
}

// Jumps back to the loop start whenever the loop end is reached, inside the mix.
struct Loop {
    QWORD start;
};
// Runs inside the mix at the loop end; if moving to the loop start fails, it moves to position 0.
void LoopJump(HSYNC, DWORD channel, DWORD, void* user) {
    if (!ChannelSetPosition(channel, static_cast<Loop*>(user)->start, POS_BYTE))
        ChannelSetPosition(channel, 0, POS_BYTE);
}

TEST_F(SyncTest, MixTimeLoopOfASineIsContinuousAcrossTheJump) {
    // Keep no history, so only the pin of the loop start can keep it decoded.
    EngineOptions o;
    o.offline = true;
    // With no history, nothing behind the play head stays decoded, so only the loop start's pin
    // can keep it.
    o.historyMs = 0;
    o.aheadChunks = 4;
    ResetEngine(o);
    ASSERT_TRUE(Init(1, kRate, 0));
    const std::string path = dir.File("sine.wav");
    // At 44100 Hz a 441 Hz sine repeats every 100 frames, and the 44100-frame loop is a whole
    // number of periods, so the jump keeps the waveform's phase.
    const auto sine = Sine(441.0, 2.0, kRate, 2);  // 100 frames per period
    WriteWav(path, sine, 2, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    const HSTREAM m = Mixer_StreamCreate(kRate, 2, MIXER_END);
    ASSERT_TRUE(Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX));
    // Frame equivalents of the 0.5 s start and 1.5 s end used in bytes below.
    const std::int64_t loopStart = 22050, loopEnd = 66150;
    Loop loop{ChannelSeconds2Bytes(t, 0.5)};
    ASSERT_NE(ChannelSetSync(t, SYNC_MIXTIME | SYNC_POS, ChannelSeconds2Bytes(t, 1.5), LoopJump, &loop), 0u);
    // Playback begins at the loop start, so output frame k comes from loopStart + k % period.
    ASSERT_TRUE(ChannelSetPosition(t, loop.start, POS_BYTE));
    ASSERT_TRUE(ChannelPlay(m, 0));
    const std::int64_t frames = 4 * kRate;
    std::vector<float> out;
    // Rendering in 512-frame blocks gives 345 blocks, slightly more than the 176400 frames
    // checked.
    for (std::int64_t done = 0; done < frames; done += 512) {
        const auto block = Render(512);
        out.insert(out.end(), block.begin(), block.end());
    }
    const std::int64_t period = loopEnd - loopStart;
    for (std::int64_t k = 0; k < frames; ++k) {
        const std::int64_t src = loopStart + k % period;
        // Exact equality: across every jump, no frame is lost, repeated or interpolated.
        ASSERT_EQ(out[2 * k], Quantised16(sine[2 * src])) << "frame " << k;
    }
    // The source is looked up by its own handle; it lives on under the tempo stream.
    auto* stream = CurrentEngine().Handles().FindAs<SourceStream>(s, Kind::Stream);
    ASSERT_NE(stream, nullptr);
    // The loop start never had to be decoded again: its pin kept it (the body past the pin's two
    // chunks is decoded again on every pass, as nothing is kept behind the play head).
    EXPECT_EQ(stream->Cache()->TimesDecoded(loopStart), 1);
    EXPECT_EQ(stream->Cache()->TimesDecoded(loopStart + ChunkCache::kChunkFrames), 1);
    EXPECT_GT(stream->Cache()->Redecodes(), 0);
}

TEST_F(SyncTest, SourceThatEndedPlaysAgainAfterARewind) {
    const std::string path = dir.File("dc.wav");
    WriteWav(path, Constant({0.5f, 0.5f}, 1000), 2, kRate);
    // A 1000-frame file and 2000 rendered frames, so the source ends before the rewind.
    const auto [m, s] = PlayFile(path, STREAM_DECODE | SAMPLE_FLOAT, 2, MIXER_CHAN_MATRIX);
    Render(2000);
    EXPECT_EQ(ChannelIsActive(s), ACTIVE_STOPPED);
    ASSERT_TRUE(ChannelSetPosition(s, 0, POS_BYTE));
    ASSERT_TRUE(ChannelPlay(m, 1));
    const auto out = Render(500);
    // Index 400 is the left sample of frame 200 after playback restarts.
    EXPECT_FLOAT_EQ(out[400], Quantised16(0.5f));
}

TEST_F(SyncTest, LoopFlagWrapsTheStreamSeamlessly) {
    const std::string path = dir.File("ramp.wav");
    std::vector<float> ramp(3000);
    // 3000 frames, each with its own value below 0.75, so a wrong wrap point would show.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 4000.0f;
    WriteWav(path, ramp, 1, kRate);
    const auto [m, s] = PlayFile(path, STREAM_DECODE | SAMPLE_FLOAT, 2, MIXER_CHAN_MATRIX);
    // Sets SAMPLE_LOOP by passing it as both flags and mask; failure returns all bits set.
    const DWORD flags = ChannelFlags(s, SAMPLE_LOOP, SAMPLE_LOOP);
    ASSERT_NE(flags, static_cast<DWORD>(-1));
    EXPECT_NE(flags & SAMPLE_LOOP, 0u);
    // 7000 frames wrap the ramp twice; each output frame must be ramp[k % 3000].
    const auto out = Render(7000);
    for (std::int64_t k = 0; k < 7000; ++k)
        ASSERT_FLOAT_EQ(out[2 * k], Quantised16(ramp[k % 3000])) << k;
    EXPECT_EQ(ChannelIsActive(m), ACTIVE_PLAYING);
    // A zero value under the SAMPLE_LOOP mask clears the flag.
    EXPECT_EQ(ChannelFlags(s, 0, SAMPLE_LOOP) & SAMPLE_LOOP, 0u);
    // Playback is 1000 frames into the ramp, so the remaining 2000 frames play out within 3000 and
    // the stream ends.
    Render(3000);
    EXPECT_EQ(ChannelIsActive(m), ACTIVE_STOPPED);  // without the flag it runs out and the mixer ends
}

TEST_F(SyncTest, SyncArgumentsAreChecked) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(300, 0.2, kRate), 1, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    // The handle is valid here, so each failure comes from the argument named: no callback, an
    // unknown sync type, then an unknown handle.
    EXPECT_EQ(ChannelSetSync(s, SYNC_POS, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    EXPECT_EQ(ChannelSetSync(s, 77, 0, RecordEnd, nullptr), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLTYPE);
    EXPECT_EQ(ChannelSetSync(0x7777, SYNC_END, 0, RecordEnd, nullptr), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
}

}  // namespace
}  // namespace audio::test
