#pragma once
// Objects handed from a mix to the caller side for freeing.
//
// Threads: Push from any thread (the device callback included): lock-free, never allocates, never fails,
// so a release is never lost however far behind the caller side is. TakeAll on the caller side only.
#include <algorithm>
#include <atomic>
#include <vector>

#include "audio/engine/Object.h"

namespace audio {

class ReleaseList {
  public:
    // False when the object was already handed over (it is then left alone).
    bool Push(Object* object) {
        if (object->releaseQueued.exchange(true, std::memory_order_acq_rel)) return false;
        Object* head = head_.load(std::memory_order_relaxed);
        do {
            object->nextReleased = head;
        } while (
            !head_.compare_exchange_weak(head, object, std::memory_order_release, std::memory_order_relaxed));
        return true;
    }

    // Appends every object pushed so far to `out`, oldest first.
    void TakeAll(std::vector<Object*>& out) {
        Object* list = head_.exchange(nullptr, std::memory_order_acquire);
        const std::size_t first = out.size();
        for (; list; list = list->nextReleased)
            out.push_back(list);
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    }

    bool Empty() const { return head_.load(std::memory_order_acquire) == nullptr; }

  private:
    std::atomic<Object*> head_{nullptr};
};

}  // namespace audio
