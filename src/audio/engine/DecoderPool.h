#pragma once
// A few worker threads that keep every registered stream's chunk cache filled ahead of its play head.
// Not one thread per sound: each worker walks all caches and decodes the most urgent missing chunk.
//
// When a stream goes (Remove), a worker gives the memory it used back to the system a little later,
// once every worker has let go of the stream: the allocator keeps freed blocks for reuse, scattered
// between live ones, so without this a long show's memory would only grow (see ReturnFreedMemory).
//
// Threads: Add/Remove/Kick from any non-real-time thread. The device callback never calls into the pool;
// workers notice a moved play head by polling every few milliseconds.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/engine/ChunkCache.h"

namespace audio {

class DecoderPool {
  public:
    explicit DecoderPool(int threads);
    ~DecoderPool();
    DecoderPool(const DecoderPool&) = delete;
    DecoderPool& operator=(const DecoderPool&) = delete;

    void Add(std::shared_ptr<ChunkCache> cache);
    // Stops servicing the cache; a worker that is inside it finishes its chunk first. The memory the
    // stream used is given back to the system soon after (ReturnFreedMemory).
    void Remove(const std::shared_ptr<ChunkCache>& cache);
    // Asks a worker to hand the allocator's free pages back to the system (malloc_trim) after
    // kTrimDelay, at most once per kTrimInterval; the device callback never allocates, so it never
    // waits for this.
    void ReturnFreedMemory();
    static constexpr std::chrono::milliseconds kTrimDelay{50};
    static constexpr std::chrono::milliseconds kTrimInterval{250};
    // Times the free pages were handed back (for tests and benchmarks).
    int Trims() const { return trims_.load(); }
    // Wakes the workers at once (after a seek or a new stream).
    void Kick();
    // Grows or shrinks the pool (1..16 threads); a worker that leaves finishes its chunk first.
    void Resize(int threads);
    int Threads() const;

  private:
    void Run(const std::atomic<bool>& leave);
    // On a worker, outside the lock: trims when a request is due.
    void TrimIfDue();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<ChunkCache>> caches_;
    unsigned generation_ = 0;
    bool kicked_ = false;
    bool stopping_ = false;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> leave;
    };
    std::vector<Worker> workers_;
    std::vector<std::thread> retired_;  // left the pool, joined at the end

    using Clock = std::chrono::steady_clock;
    bool trimWanted_ = false;  // under mutex_
    Clock::time_point trimAsked_{};
    Clock::time_point lastTrim_{};
    std::atomic<int> trims_{0};
};

}  // namespace audio
