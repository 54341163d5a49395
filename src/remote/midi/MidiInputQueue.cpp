/*
 * A single-producer, single-consumer ring of kCapacity messages, indexed by head and tail counters
 * that only grow; the slot is the counter modulo kCapacity. Release stores paired with acquire
 * loads make a slot's contents visible before the counter that exposes it.
 */
#include "remote/midi/MidiInputQueue.h"

namespace nv {

bool MidiInputQueue::Push(const MidiShortMessage& message) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    // Unsigned subtraction keeps the count right after the counters wrap; the ring is full when
    // tail is kCapacity ahead of head.
    if (tail - head_.load(std::memory_order_acquire) >= kCapacity) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    ring_[tail % kCapacity] = message;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

std::optional<MidiShortMessage> MidiInputQueue::Pop() {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return std::nullopt;
    const MidiShortMessage m = ring_[head % kCapacity];
    head_.store(head + 1, std::memory_order_release);
    return m;
}

bool MidiInputQueue::Empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

std::uint64_t MidiInputQueue::TakeDropped() {
    return dropped_.exchange(0, std::memory_order_relaxed);
}

void MidiInputQueue::Clear() {
    // Everything pending is dropped by moving head up to tail.
    head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace nv
