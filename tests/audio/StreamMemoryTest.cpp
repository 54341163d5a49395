// What a playing stream keeps decoded: the history behind its play head (what a device may mix
// again of its queued output), the read-ahead and its pins, and nothing more however long it plays;
// a jump back inside the history finds its audio, a longer one decodes it again; a freed stream's
// memory goes back to the system.
#include <chrono>
#include <thread>

#include "AudioTestSupport.h"
#include "audio/engine/SourceStream.h"

namespace audio::test {
namespace {

class StreamMemoryTest : public OfflineEngineTest {
  protected:
    // A stereo 16-bit file of `seconds` and a mixer playing it; returns {mixer, stream}.
    std::pair<HSTREAM, HSTREAM> PlayLong(double seconds) {
        const std::string path = dir.File("long.wav");
        WriteWav(path, Sine(440.0, seconds, kRate, 2, 0.25), 2, kRate);
        return PlayFile(path, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    }
    static ChunkCache& CacheOf(HSTREAM s) {
        auto* stream = CurrentEngine().Handles().FindAs<SourceStream>(s, Kind::Stream);
        EXPECT_NE(stream, nullptr);
        return *stream->Cache();
    }
    void RenderSeconds(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 10); ++i)
            Render(kRate / 10);
    }
    static constexpr QWORD kBytesPerFrame = 2 * sizeof(float);  // float stereo
    static constexpr std::size_t kStereoChunkBytes = ChunkCache::kChunkFrames * 2 * sizeof(float);
};

TEST_F(StreamMemoryTest, ALongStreamKeepsOnlyItsHistoryReadAheadAndStartDecoded) {
    const auto [m, s] = PlayLong(40.0);
    const ChunkCache& cache = CacheOf(s);
    RenderSeconds(30.0);
    ASSERT_EQ(ChannelIsActive(m), ACTIVE_PLAYING);
    // Behind the play head: the history; the chunk played now and the read-ahead; the start's pin.
    const std::size_t kept = static_cast<std::size_t>(cache.HistoryChunks()) + 1 +
                             static_cast<std::size_t>(CurrentEngine().Options().aheadChunks) + 2;
    EXPECT_LE(cache.BytesHeld(), kept * kStereoChunkBytes);
    EXPECT_LE(kept, cache.MaxChunks());
}

TEST_F(StreamMemoryTest, TheHistoryCoversTheOutputQueue) {
    struct Case {
        DWORD bufferMs;
        double atLeastSeconds;
    } cases[] = {{0, kLongestAutomaticQueueMs / 1000.0}, {2000, 2.0}, {60, kLongestAutomaticQueueMs / 1000.0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SetConfig(CONFIG_BUFFER, c.bufferMs));
        const auto [m, s] = PlayLong(1.0);
        EXPECT_GE(CacheOf(s).HistoryChunks() * ChunkCache::kChunkFrames, c.atLeastSeconds * kRate)
            << c.bufferMs;
        StreamFree(m);
    }
}

TEST_F(StreamMemoryTest, AJumpBackInsideTheHistoryFindsItsAudioALongerOneDecodesItAgain) {
    const auto [m, s] = PlayLong(20.0);
    const ChunkCache& cache = CacheOf(s);
    RenderSeconds(10.0);
    const QWORD now = ChannelGetPosition(s, POS_BYTE);
    const std::int64_t frame = static_cast<std::int64_t>(now / kBytesPerFrame);
    // 200 ms back: inside the queue a device may mix again.
    const std::int64_t near = frame - kRate / 5;
    ASSERT_TRUE(ChannelSetPosition(s, static_cast<QWORD>(near) * kBytesPerFrame, POS_BYTE));
    Render(kRate / 10);
    EXPECT_EQ(cache.TimesDecoded(near), 1);
    // 6 s back: long gone, decoded again.
    const std::int64_t far = frame - 6 * kRate;
    ASSERT_EQ(cache.TimesDecoded(far), 1);
    ASSERT_TRUE(ChannelSetPosition(s, static_cast<QWORD>(far) * kBytesPerFrame, POS_BYTE));
    Render(kRate / 10);
    EXPECT_EQ(cache.TimesDecoded(far), 2);
    // What the jump played is the file's audio at that place, not silence.
    const auto out = Render(kRate / 10);
    EXPECT_GT(Rms(out.data(), out.size()), 0.1);
}

TEST_F(StreamMemoryTest, FreeingStreamsGivesTheirMemoryBackToTheSystem) {
    std::vector<std::pair<HSTREAM, HSTREAM>> chains;
    for (int i = 0; i < 4; ++i)
        chains.push_back(PlayLong(5.0));
    RenderSeconds(1.0);
    DecoderPool& pool = CurrentEngine().Pool();
    const int before = pool.Trims();
    for (const auto& [m, s] : chains) {
        ASSERT_TRUE(StreamFree(m));
        ASSERT_TRUE(StreamFree(s));
    }
    ProcessEvents();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pool.Trims() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(pool.Trims(), before);
}

}  // namespace
}  // namespace audio::test
