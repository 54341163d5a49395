#pragma once
// Hands the MIDI system messages the show reads (SysEx such as MIDI Show Control and time-code
// full frames, and time-code quarter frames) from the port's delivery thread to the main thread,
// each with the moment it arrived, so a time code is placed by its arrival and not by when the
// main thread got round to it. Like MidiInputQueue it never blocks, allocates or fails silently:
// fixed slots, SysEx longer than a slot (bulk dumps nobody here reads) and a full queue are counted.
//
// Threads: one producer (the delivery thread), one consumer (the main thread). Clear only while no
// port delivers.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace nv {

struct MidiSystemMessage {
    static constexpr std::size_t kMaxBytes = 128;  // the longest MSC message
    std::int64_t atNs = 0;                          // steady clock
    std::uint16_t size = 0;
    std::uint8_t bytes[kMaxBytes] = {};
};

class MidiSystemQueue {
  public:
    static constexpr std::size_t kCapacity = 1024;

    // Producer. False when the message is too long or the queue full (counted).
    bool Push(const std::uint8_t* bytes, std::size_t size, std::int64_t atNs);
    // Consumer: the oldest message, or null. It stays valid until the next Pop.
    const MidiSystemMessage* Pop();
    std::uint64_t TakeDropped();
    void Clear();

  private:
    std::array<MidiSystemMessage, kCapacity> ring_{};
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
    std::size_t popped_ = 0;  // consumer only: slots handed out, released at the next Pop
    std::atomic<std::uint64_t> dropped_{0};
};

// Whether the delivery thread should pass the message on: a SysEx or a time-code quarter frame.
inline bool IsShowSystemMessage(const std::uint8_t* bytes, std::size_t size) {
    return size >= 2 && (bytes[0] == 0xF0 || bytes[0] == 0xF1);
}

}  // namespace nv
