#pragma once
// A bounded single-producer single-consumer queue of trivially copyable items.
//
// Threads: exactly one thread pushes and exactly one thread pops at any moment (callers that may push
// from several threads serialise the pushes themselves). Push and Pop never block, never allocate.
#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace audio {

template <typename T>
class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    // capacity is rounded up to a power of two; the storage is allocated here, once.
    explicit SpscQueue(std::size_t capacity) {
        std::size_t n = 2;
        while (n < capacity)
            n <<= 1;
        mask_ = n - 1;
        items_ = std::make_unique<T[]>(n);
    }

    bool Push(const T& item) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) > mask_) return false;
        items_[head & mask_] = item;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    bool Pop(T& item) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        item = items_[tail & mask_];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    bool Empty() const {
        return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
    }

  private:
    std::unique_ptr<T[]> items_;
    std::size_t mask_ = 0;
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace audio
