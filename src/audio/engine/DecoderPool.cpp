#include "audio/engine/DecoderPool.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>

namespace audio {

DecoderPool::DecoderPool(int threads) {
    Resize(threads);
}

void DecoderPool::Resize(int threads) {
    threads = std::clamp(threads, 1, 16);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A leaving worker may be inside a slow read (an internet stream): it is joined at the end,
        // not waited for here.
        while (static_cast<int>(workers_.size()) > threads) {
            workers_.back().leave->store(true);
            retired_.push_back(std::move(workers_.back().thread));
            workers_.pop_back();
        }
        while (static_cast<int>(workers_.size()) < threads) {
            auto leave = std::make_shared<std::atomic<bool>>(false);
            workers_.push_back({std::thread([this, leave] { Run(*leave); }), leave});
        }
    }
    wake_.notify_all();
}

int DecoderPool::Threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(workers_.size());
}

DecoderPool::~DecoderPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_)
        w.thread.join();
    for (auto& t : retired_)
        t.join();
}

void DecoderPool::Add(std::shared_ptr<ChunkCache> cache) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        caches_.push_back(std::move(cache));
        ++generation_;
        kicked_ = true;
    }
    wake_.notify_all();
}

void DecoderPool::Remove(const std::shared_ptr<ChunkCache>& cache) {
    cache->Cancel();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        caches_.erase(std::remove(caches_.begin(), caches_.end(), cache), caches_.end());
        ++generation_;
    }
    ReturnFreedMemory();
}

void DecoderPool::ReturnFreedMemory() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first request of a burst sets the time; later ones ride along.
        if (!trimWanted_) trimAsked_ = Clock::now();
        trimWanted_ = true;
    }
    wake_.notify_one();
}

void DecoderPool::TrimIfDue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!trimWanted_) return;
        const auto now = Clock::now();
        // Every worker re-reads the list within a round (a few ms), so after the delay no worker
        // holds a removed stream any more and its memory is free.
        if (now - trimAsked_ < kTrimDelay || now - lastTrim_ < kTrimInterval) return;
        trimWanted_ = false;
        lastTrim_ = now;
    }
    ::malloc_trim(0);
    trims_.fetch_add(1);
}

void DecoderPool::Kick() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kicked_ = true;
    }
    wake_.notify_all();
}

void DecoderPool::Run(const std::atomic<bool>& leave) {
    std::vector<std::shared_ptr<ChunkCache>> snapshot;
    unsigned seen = ~0u;
    std::size_t rotate = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stopping_ || leave.load()) return;
            if (seen != generation_) {
                snapshot = caches_;
                seen = generation_;
            }
        }
        bool worked = false;
        // Start at a different cache each round so that one busy stream does not starve the others.
        const std::size_t n = snapshot.size();
        for (std::size_t k = 0; k < n; ++k) {
            auto& cache = snapshot[(rotate + k) % n];
            if (cache->Cancelled() || !cache->TryLockService()) continue;
            worked |= cache->Service();
            cache->UnlockService();
        }
        ++rotate;
        TrimIfDue();
        if (!worked) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stopping_ || leave.load()) return;
            if (!kicked_) {
                if (caches_.empty() && snapshot.empty()) {
                    // Nothing to decode: sleep until a stream comes, or until freed memory is due
                    // to go back, instead of looking every few milliseconds for nothing.
                    if (trimWanted_)
                        wake_.wait_until(lock, std::max(trimAsked_ + kTrimDelay, lastTrim_ + kTrimInterval));
                    else
                        wake_.wait(lock, [&] {
                            return kicked_ || stopping_ || leave.load() || trimWanted_ || seen != generation_;
                        });
                } else {
                    wake_.wait_for(lock, std::chrono::milliseconds(4));
                }
            }
            kicked_ = false;
            if (seen != generation_) {
                snapshot = caches_;
                seen = generation_;
            }
        }
    }
}

}  // namespace audio
