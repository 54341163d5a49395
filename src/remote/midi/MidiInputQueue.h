#pragma once
// Hands MIDI messages from the port's delivery thread to the main thread. The delivery thread may
// be JACK's real-time process thread: pushing never blocks, never allocates and never fails
// silently (a full queue counts what it turned away).
//
// Threads: one producer (the thread the port delivers on; one port at a time) and one consumer
// (the main thread). Clear only while no port delivers.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "remote/midi/MidiShortMessage.h"

namespace nv {

class MidiInputQueue {
  public:
    static constexpr std::size_t kCapacity = 4096;

    // Producer. False when the queue is full; the message is counted as dropped.
    bool Push(const MidiShortMessage& message);

    // Consumer.
    std::optional<MidiShortMessage> Pop();
    bool Empty() const;
    // Messages turned away since the last call.
    std::uint64_t TakeDropped();
    void Clear();

  private:
    std::array<MidiShortMessage, kCapacity> ring_{};
    std::atomic<std::size_t> head_{0};  // next to pop, written by the consumer
    std::atomic<std::size_t> tail_{0};  // next to fill, written by the producer
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace nv
