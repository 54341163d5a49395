#pragma once
// A few worker threads that keep every registered stream's chunk cache filled ahead of its play head.
// Not one thread per sound: each worker walks all caches and decodes the most urgent missing chunk.
//
// Threads: Add/Remove/Kick from any non-real-time thread. The device callback never calls into the pool;
// workers notice a moved play head by polling every few milliseconds.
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
    int Threads() const { return static_cast<int>(workers_.size()); }

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<ChunkCache>> caches_;
    unsigned generation_ = 0;
    bool kicked_ = false;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace audio
