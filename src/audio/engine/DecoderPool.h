#pragma once
// A few worker threads that keep every registered stream's chunk cache filled ahead of its play head.
// Not one thread per sound: each worker walks all caches and decodes the most urgent missing chunk.
//
// Threads: Add/Remove/Kick from any non-real-time thread. The device callback never calls into the pool;
// workers notice a moved play head by polling every few milliseconds.
#include <atomic>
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
    // Stops servicing the cache; a worker that is inside it finishes its chunk first.
    void Remove(const std::shared_ptr<ChunkCache>& cache);
    // Wakes the workers at once (after a seek or a new stream).
    void Kick();
    // Grows or shrinks the pool (1..16 threads); a worker that leaves finishes its chunk first.
    void Resize(int threads);
    int Threads() const;

  private:
    void Run(const std::atomic<bool>& leave);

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
};

}  // namespace audio
