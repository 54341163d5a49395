#pragma once
// Decoded audio of one stream, kept in fixed-size chunks that a decoder pool worker fills ahead of the
// play head. The chunks just behind the play head stay as history (as many frames as the stream was
// made with: what a device may go back over to mix its queued output again), and chunks at pinned
// positions (the stream's start and every position a caller asked for) are never evicted, so a jump
// back to a loop start finds its audio already decoded. Anything else is reused for the next chunk.
//
// Memory: the chunks live in one block of their own, mapped when the cache is made and unmapped
// when it goes, so what a stream decoded is given back to the system the moment the stream is freed
// (not kept by the allocator for later). Pages are taken as chunks are first filled; the block holds
// room for the history, the read-ahead and every pin, so a stream never holds more than that.
//
// Threads: Read() and SetPlayhead() belong to the one thread that renders the stream at a time (the
// device callback once the stream plays); they never block unless asked to, never allocate. Service()
// runs on a decoder pool worker, one at a time (guarded by TryLockService). Pin(), WaitFor() and the
// statistics may be called from any non-real-time thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/engine/Decoder.h"

namespace audio {

class ChunkCache {
  public:
    static constexpr std::int64_t kChunkFrames = 8192;

    // historyFrames: frames kept decoded behind the play head; aheadChunks: chunks decoded past it.
    ChunkCache(std::unique_ptr<Decoder> decoder, std::int64_t historyFrames, int aheadChunks);
    ~ChunkCache();
    ChunkCache(const ChunkCache&) = delete;
    ChunkCache& operator=(const ChunkCache&) = delete;

    // False when the block for the chunks could not be mapped (the stream cannot be made).
    bool Ok() const { return region_ != nullptr; }

    int Channels() const { return channels_; }
    // Frames of the whole stream; -1 while unknown. Settles to the exact count when decoding reaches the end.
    std::int64_t LengthFrames() const { return length_.load(std::memory_order_acquire); }
    bool Seekable() const { return seekable_; }

    // Copies up to `frames` frames starting at `frame`. Returns the frames copied; `atEnd` is set when the
    // copy stopped at the end of the stream. Fewer frames without `atEnd` means the data is not decoded yet;
    // with `block` the call then waits for it (only for non-real-time readers).
    std::int64_t Read(std::int64_t frame, float* out, std::int64_t frames, bool& atEnd, bool block);
    void SetPlayhead(std::int64_t frame) { playhead_.store(frame, std::memory_order_release); }

    // Keeps the audio from `frame` on decoded for as long as the stream lives (a small number of pins;
    // the oldest caller pin is replaced when they run out).
    void Pin(std::int64_t frame);
    // Waits until the frame is decoded or known to be past the end; false on timeout or decoder failure.
    bool WaitFor(std::int64_t frame, int timeoutMs);

    // Decoder side: decodes one missing chunk that is needed; true when it did some work.
    bool Service();
    bool TryLockService() { return !serviceBusy_.test_and_set(std::memory_order_acquire); }
    void UnlockService() { serviceBusy_.clear(std::memory_order_release); }
    void Cancel() { cancelled_.store(true); }
    bool Cancelled() const { return cancelled_.load(); }

    // Chunks decoded a second time after eviction (a loop whose start had been dropped shows here).
    std::int64_t Redecodes() const { return redecodes_.load(); }
    std::int64_t Misses() const { return misses_.load(); }
    // How often the chunk that holds `frame` was decoded (up to 255).
    int TimesDecoded(std::int64_t frame) const;
    // Bytes of chunks filled at least once (the resident part of the block).
    std::size_t BytesHeld() const { return bytesHeld_.load(); }
    // The most chunks this stream can ever hold at once.
    std::size_t MaxChunks() const { return slots_; }
    std::int64_t HistoryChunks() const { return historyChunks_; }

  private:
    struct Chunk {
        float* data = nullptr;  // its place in the block
        std::int64_t index = -1;
        std::int64_t frames = 0;
        std::atomic<std::uint64_t> lastUse{0};
    };

    bool Needed(std::int64_t index, std::int64_t playChunk) const;
    bool InHistory(std::int64_t index, std::int64_t playChunk) const;
    // The least recently used chunk that `keep` does not hold and the reader is not inside, taken
    // out of the index; nullptr when there is none.
    template <typename Keep>
    Chunk* Evict(const Keep& keep);
    Chunk* TakeBuffer(std::int64_t playChunk);
    bool DecodeChunk(std::int64_t index, std::int64_t playChunk);

    std::unique_ptr<Decoder> decoder_;
    int channels_;
    bool seekable_;
    int aheadChunks_;
    std::int64_t historyChunks_;
    std::size_t slots_ = 0;
    std::size_t regionBytes_ = 0;
    float* region_ = nullptr;
    std::unique_ptr<Chunk[]> chunks_;
    std::vector<std::atomic<Chunk*>> index_;
    std::size_t used_ = 0;       // decoder side only: slots filled at least once, from the first
    std::vector<Chunk*> free_;   // decoder side only: filled once, free now
    std::unique_ptr<std::atomic<std::uint8_t>[]> timesDecoded_;  // per chunk, up to 255
    std::int64_t decoderPos_ = 0;               // decoder side only
    bool decoderFailed_ = false;

    std::atomic<std::int64_t> hazard_{-1};
    std::atomic<std::int64_t> playhead_{0};
    std::atomic<std::int64_t> length_{-1};
    std::atomic<bool> endKnown_{false};
    std::atomic<std::uint64_t> useClock_{1};
    static constexpr int kPins = 8;
    std::array<std::atomic<std::int64_t>, kPins> pins_;
    std::atomic<int> nextPin_{1};
    std::atomic_flag serviceBusy_ = ATOMIC_FLAG_INIT;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::int64_t> redecodes_{0};
    std::atomic<std::int64_t> misses_{0};
    std::atomic<std::size_t> bytesHeld_{0};
};

}  // namespace audio
