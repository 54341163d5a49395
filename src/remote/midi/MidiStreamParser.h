#pragma once
// Turns the bytes a MIDI port delivers into whole channel messages. Ports may leave the status byte
// out when it repeats (running status), interleave real-time bytes (clock, active sensing) anywhere,
// and deliver SysEx dumps; only channel messages reach the show, each complete.
//
// Threads: one parser per input port, used only by the thread that delivers that port's bytes. It
// never allocates, so it may run on a real-time thread (JACK's process callback).
#include <cstddef>
#include <cstdint>

#include "remote/midi/MidiShortMessage.h"

namespace nv {

class MidiStreamParser {
  public:
    // Calls `deliver(const MidiShortMessage&)` for every complete channel message in `bytes`. A message
    // may be split across calls.
    template <class Deliver>
    void Feed(const std::uint8_t* bytes, std::size_t count, Deliver&& deliver) {
        for (std::size_t i = 0; i < count; ++i) {
            MidiShortMessage m;
            if (Take(bytes[i], m)) deliver(m);
        }
    }

    // Forgets running status and any partial message (the port was reopened).
    void Reset();

  private:
    bool Take(std::uint8_t byte, MidiShortMessage& out);

    std::uint8_t running_ = 0;  // 0: no channel status in force, data bytes are dropped
    std::uint8_t data_[2] = {0, 0};
    int have_ = 0;
    bool inSysEx_ = false;
};

}  // namespace nv
