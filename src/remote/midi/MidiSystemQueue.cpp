/*
 * A single-producer, single-consumer ring of fixed slots. Push fills the slot at tail and
 * publishes it with a release store. Pop hands out the slot at head but frees it only at the next
 * Pop, so the pointer stays valid while the main thread reads it.
 */
#include "remote/midi/MidiSystemQueue.h"

#include <algorithm>

namespace nv {

bool MidiSystemQueue::Push(const std::uint8_t* bytes, std::size_t size, std::int64_t atNs) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    // Both counters are unsigned and only grow, so tail minus head is the number of unread slots
    // even after they wrap.
    if (size > MidiSystemMessage::kMaxBytes || tail - head_.load(std::memory_order_acquire) >= kCapacity) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    MidiSystemMessage& slot = ring_[tail % kCapacity];
    slot.atNs = atNs;
    slot.size = static_cast<std::uint16_t>(size);
    std::copy(bytes, bytes + size, slot.bytes);
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

const MidiSystemMessage* MidiSystemQueue::Pop() {
    std::size_t head = head_.load(std::memory_order_relaxed);
    if (popped_ > 0) {  // the slot handed out last may now be filled again
        head += popped_;
        head_.store(head, std::memory_order_release);
        popped_ = 0;
    }
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    popped_ = 1;
    return &ring_[head % kCapacity];
}

std::uint64_t MidiSystemQueue::TakeDropped() {
    return dropped_.exchange(0, std::memory_order_relaxed);
}

void MidiSystemQueue::Clear() {
    popped_ = 0;
    // Moving head to tail drops every unread message and the slot held out.
    head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace nv
