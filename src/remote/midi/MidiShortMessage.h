#pragma once
// One MIDI channel or system message of at most three bytes, as ports deliver and take them.
#include <cstdint>

namespace nv {

struct MidiShortMessage {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    // The status with its channel bits removed (0x80 note off, 0x90 note on, ...).
    std::uint8_t Kind() const { return status >= 0xF0 ? status : static_cast<std::uint8_t>(status & 0xF0); }
    // 0..15 for channel messages.
    int Channel() const { return status & 0x0F; }
    bool operator==(const MidiShortMessage&) const = default;
};

// How many bytes a message with this status has on the wire (status included); 0 for bytes that
// do not start a short message (data bytes, SysEx start and end, undefined system codes).
int MidiMessageLength(std::uint8_t status);

}  // namespace nv
