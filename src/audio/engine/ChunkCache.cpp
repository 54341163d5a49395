/*
 * Decodes one stream into fixed-size chunks inside one mapped block and serves copies of them to
 * the rendering thread. `index_` maps a chunk number to its filled Chunk, or to null. A decoder
 * worker's Service() fills missing chunks, first across the read-ahead window from `playhead_` and
 * then around each pin. TakeBuffer() recycles a slot from the free list, then from evicted chunks,
 * then from untouched slots. Read() and Evict() share `hazard_`, so a chunk is never reused while
 * its frames are being copied. `length_` and `endKnown_` settle when the decoder runs short and
 * bound both readers and the worker.
 */
#include "audio/engine/ChunkCache.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace audio {

namespace {
// Streams of unknown length (internet radio) index up to six hours of audio.
constexpr std::int64_t kUnknownLengthFrames = 6LL * 3600 * 48000;
}  // namespace

ChunkCache::ChunkCache(std::unique_ptr<Decoder> decoder, std::int64_t historyFrames, int aheadChunks)
    : decoder_(std::move(decoder)),
      channels_(decoder_->Channels()),
      seekable_(decoder_->CanSeek()),
      aheadChunks_(std::max(0, aheadChunks)),
      historyChunks_((std::max<std::int64_t>(0, historyFrames) + kChunkFrames - 1) / kChunkFrames) {
    // A negative length means unknown, and the index then covers the fixed six-hour span instead.
    const std::int64_t len = decoder_->LengthFrames();
    // The index leaves room for a length that was only estimated (no pre-scan) and turns out longer.
    const std::int64_t indexed = len >= 0 ? 2 * len + 4 * kChunkFrames : kUnknownLengthFrames;
    // Example: len 100000 gives 2*100000+4*8192 = 232768 frames, and 232768/8192+1 = 29 index
    // entries. An unknown length gives 1036800000/8192+1 = 126563 entries.
    index_ = std::vector<std::atomic<Chunk*>>(static_cast<std::size_t>(indexed / kChunkFrames + 1));
    for (auto& slot : index_)
        slot.store(nullptr);
    timesDecoded_ = std::make_unique<std::atomic<std::uint8_t>[]>(index_.size());
    for (std::size_t k = 0; k < index_.size(); ++k)
        timesDecoded_[k].store(0);
    // Room for everything that may be kept at once: the history, the chunk being played and the
    // read-ahead past it, and the two chunks of every pin.
    slots_ = static_cast<std::size_t>(historyChunks_ + 1 + aheadChunks_ + 2 * kPins);
    const std::size_t chunkFloats = static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(channels_);
    regionBytes_ = slots_ * chunkFloats * sizeof(float);
    // Zero bytes, for example from zero channels, is treated like a failed mapping, so Ok() is
    // false and `failed_` ends every read.
    void* block = regionBytes_ ? ::mmap(nullptr, regionBytes_, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                               : MAP_FAILED;
    if (block != MAP_FAILED) {
        region_ = static_cast<float*>(block);
        chunks_ = std::make_unique<Chunk[]>(slots_);
        for (std::size_t k = 0; k < slots_; ++k)
            chunks_[k].data = region_ + k * chunkFloats;
        free_.reserve(slots_);
    } else {
        failed_.store(true);
    }
    length_.store(len);
    for (auto& p : pins_)
        p.store(-1);
    // Pin() only ever writes entries 1 to kPins-1, so this start pin is never replaced.
    pins_[0].store(0);  // the start: a looped or restarted stream always finds it
}

ChunkCache::~ChunkCache() {
    if (region_) ::munmap(region_, regionBytes_);
}

void ChunkCache::Pin(std::int64_t frame) {
    // Negative frames and frames already pinned are ignored, so a duplicate does not push out an
    // older pin.
    if (frame < 0) return;
    for (auto& p : pins_)
        if (p.load() == frame) return;
    int slot = nextPin_.fetch_add(1);
    // `nextPin_` starts at 1, so counts 1 to 7 map to entries 1 to 7, and count 8 wraps back to
    // entry 1, replacing the oldest caller pin.
    pins_[1 + (slot - 1) % (kPins - 1)].store(frame);
}

bool ChunkCache::Needed(std::int64_t index, std::int64_t playChunk) const {
    // The window is inclusive: play chunk 10 with 2 ahead keeps chunks 10, 11 and 12.
    if (index >= playChunk && index <= playChunk + aheadChunks_) return true;
    for (const auto& p : pins_) {
        const std::int64_t f = p.load(std::memory_order_relaxed);
        if (f < 0) continue;
        const std::int64_t c = f / kChunkFrames;
        // The next chunk is kept as well, so a pin near the end of its chunk still has audio after
        // it.
        if (index == c || index == c + 1) return true;
    }
    return false;
}

int ChunkCache::TimesDecoded(std::int64_t frame) const {
    const std::int64_t ci = frame / kChunkFrames;
    // Chunks outside the index report 0 rather than indexing out of bounds.
    if (ci < 0 || ci >= static_cast<std::int64_t>(index_.size())) return 0;
    return timesDecoded_[ci].load();
}

bool ChunkCache::InHistory(std::int64_t index, std::int64_t playChunk) const {
    // Example: play chunk 10 with 3 history chunks keeps chunks 7, 8 and 9.
    return index < playChunk && index >= playChunk - historyChunks_;
}

std::int64_t ChunkCache::Read(std::int64_t frame, float* out, std::int64_t frames, bool& atEnd, bool block) {
    atEnd = false;
    std::int64_t done = 0;
    // One tick per call; every chunk this call copies from is stamped with it, which is the order
    // Evict() uses for least recently used.
    const std::uint64_t tick = useClock_.fetch_add(1, std::memory_order_relaxed);
    while (done < frames) {
        const std::int64_t f = frame + done;
        if (endKnown_.load(std::memory_order_acquire) && f >= length_.load(std::memory_order_acquire)) {
            atEnd = true;
            break;
        }
        const std::int64_t ci = f / kChunkFrames;
        if (ci < 0 || ci >= static_cast<std::int64_t>(index_.size())) {
            atEnd = true;
            break;
        }
        // The hazard is stored before the index is loaded, both seq_cst, and Evict() clears the
        // index before checking the hazard. Either this load sees null, or the evictor sees the
        // hazard and puts the chunk back.
        hazard_.store(ci, std::memory_order_seq_cst);
        Chunk* c = index_[ci].load(std::memory_order_seq_cst);
        if (!c) {
            hazard_.store(-1, std::memory_order_release);
            if (failed_.load()) {
                atEnd = true;
                break;
            }
            if (!block) {
                misses_.fetch_add(1, std::memory_order_relaxed);
                // A real-time miss is only counted; the short count without `atEnd` tells the
                // caller the data is not ready.
                break;
            }
            // Moving the play head here makes Service() decode this frame first.
            playhead_.store(f, std::memory_order_release);
            // Waiting longer than 10 seconds is reported as the end of the stream, not as a retry.
            if (!WaitFor(f, 10000)) {
                atEnd = true;
                break;
            }
            continue;
        }
        const std::int64_t off = f - ci * kChunkFrames;
        const std::int64_t avail = c->frames - off;
        // Only the short final chunk can run out before the requested frame.
        if (avail <= 0) {
            hazard_.store(-1, std::memory_order_release);
            atEnd = true;
            break;
        }
        const std::int64_t n = std::min(avail, frames - done);
        std::memcpy(out + done * channels_, c->data + off * channels_,
                    static_cast<std::size_t>(n) * channels_ * sizeof(float));
        c->lastUse.store(tick, std::memory_order_relaxed);
        hazard_.store(-1, std::memory_order_release);
        done += n;
    }
    return done;
}

bool ChunkCache::WaitFor(std::int64_t frame, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (failed_.load()) return false;
        if (endKnown_.load() && frame >= length_.load()) return true;
        const std::int64_t ci = frame / kChunkFrames;
        if (ci >= 0 && ci < static_cast<std::int64_t>(index_.size()) && index_[ci].load()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Polls every 200 microseconds until the deadline; there is no notification from the
        // decoder side.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

template <typename Keep>
ChunkCache::Chunk* ChunkCache::Evict(const Keep& keep) {
    // Up to four tries, because each time the reader is found inside the chosen victim, that chunk
    // is skipped in favour of another.
    for (int attempt = 0; attempt < 4; ++attempt) {
        Chunk* victim = nullptr;
        for (std::size_t k = 0; k < used_; ++k) {
            Chunk& c = chunks_[k];
            // Slots with index -1 are free or were never filled, so they are not evictable.
            if (c.index < 0 || keep(c.index)) continue;
            if (!victim || c.lastUse.load() < victim->lastUse.load()) victim = &c;
        }
        if (!victim) return nullptr;
        index_[victim->index].store(nullptr, std::memory_order_seq_cst);
        if (hazard_.load(std::memory_order_seq_cst) == victim->index) {
            // The reader is inside it: put it back and look again.
            index_[victim->index].store(victim, std::memory_order_seq_cst);
            // Restamping with the current clock makes the next pass prefer an older chunk.
            victim->lastUse.store(useClock_.load());
            continue;
        }
        victim->index = -1;
        return victim;
    }
    return nullptr;
}

ChunkCache::Chunk* ChunkCache::TakeBuffer(std::int64_t playChunk) {
    // The free list only holds slots whose decode returned no frames.
    if (!free_.empty()) {
        Chunk* c = free_.back();
        free_.pop_back();
        return c;
    }
    // A chunk nobody needs and that is older than the history is reused before the block's next
    // page is touched, so a stream holds only what it keeps.
    if (Chunk* c = Evict([&](std::int64_t i) { return Needed(i, playChunk) || InHistory(i, playChunk); }))
        return c;
    if (used_ < slots_) {
        Chunk* c = &chunks_[used_++];
        bytesHeld_.fetch_add(static_cast<std::size_t>(kChunkFrames) * channels_ * sizeof(float));
        return c;
    }
    // Everything is history or needed; history gives way.
    return Evict([&](std::int64_t i) { return Needed(i, playChunk); });
}

bool ChunkCache::DecodeChunk(std::int64_t index, std::int64_t playChunk) {
    const std::int64_t start = index * kChunkFrames;
    // Chunks decoded in order need no repositioning, because `decoderPos_` already stands at their
    // start.
    if (decoderPos_ != start) {
        bool ok = false;
        if (seekable_) {
            ok = decoder_->Seek(start);
        } else if (start > decoderPos_) {
            // A stream that cannot seek moves forward by decoding and dropping.
            std::vector<float> sink(static_cast<std::size_t>(kChunkFrames) * channels_);
            while (decoderPos_ < start) {
                const std::int64_t n =
                    decoder_->Read(sink.data(), std::min(kChunkFrames, start - decoderPos_));
                if (n <= 0) break;
                decoderPos_ += n;
            }
            ok = decoderPos_ == start;
        }
        if (!ok) {
            // A stream that cannot seek cannot go back, so this chunk can never be decoded.
            if (!seekable_ && start < decoderPos_) return false;  // gone for good
            // Any other failure to reach `start` ends the stream there, and the call counts as
            // progress.
            length_.store(std::max<std::int64_t>(0, start));
            endKnown_.store(true);
            return true;
        }
        decoderPos_ = start;
    }
    Chunk* c = TakeBuffer(playChunk);
    if (!c) return false;
    std::int64_t got = 0;
    while (got < kChunkFrames) {
        const std::int64_t n = decoder_->Read(c->data + got * channels_, kChunkFrames - got);
        if (n <= 0) break;
        got += n;
    }
    decoderPos_ += got;
    // A short read marks the exact end: start 16384 with 5000 frames read gives a length of 21384.
    if (got < kChunkFrames) {
        length_.store(start + got, std::memory_order_release);
        endKnown_.store(true, std::memory_order_release);
    }
    // An empty read leaves nothing to index, so the buffer goes back to the free list.
    if (got == 0) {
        free_.push_back(c);
        return true;
    }
    const std::uint8_t times = timesDecoded_[index].load();
    if (times > 0) redecodes_.fetch_add(1);
    // The count saturates at 255 instead of wrapping to 0.
    if (times < 255) timesDecoded_[index].store(static_cast<std::uint8_t>(times + 1));
    c->index = index;
    c->frames = got;
    c->lastUse.store(useClock_.load());
    // The chunk is published last, so a reader that finds it also sees its data, index and frames.
    index_[index].store(c, std::memory_order_seq_cst);
    return true;
}

bool ChunkCache::Service() {
    if (cancelled_.load() || failed_.load()) return false;
    const std::int64_t play = playhead_.load(std::memory_order_acquire);
    const std::int64_t playChunk = play / kChunkFrames;
    const std::int64_t last = static_cast<std::int64_t>(index_.size()) - 1;
    auto pastEnd = [&](std::int64_t ci) { return endKnown_.load() && ci * kChunkFrames >= length_.load(); };
    // The lambda returns 1 after a decode, 0 when there is nothing to do, and -1 to stop Service()
    // when a buffer or the decoder fails.
    auto want = [&](std::int64_t ci) -> int {  // 1 decoded one, 0 nothing to do, -1 stop
        if (ci < 0 || ci > last || pastEnd(ci) || index_[ci].load()) return 0;
        // Chunks behind a stream that cannot seek are out of reach, so they are skipped rather
        // than failed.
        if (!seekable_ && ci * kChunkFrames < decoderPos_) return 0;
        return DecodeChunk(ci, playChunk) ? 1 : -1;
    };
    // At most one chunk is decoded per call, with the read-ahead window taking precedence over
    // pins.
    for (std::int64_t ci = playChunk; ci <= playChunk + aheadChunks_; ++ci) {
        const int r = want(ci);
        if (r != 0) return r > 0;
    }
    for (const auto& p : pins_) {
        const std::int64_t f = p.load();
        if (f < 0) continue;
        for (std::int64_t ci = f / kChunkFrames; ci <= f / kChunkFrames + 1; ++ci) {
            const int r = want(ci);
            if (r != 0) return r > 0;
        }
    }
    return false;
}

}  // namespace audio
