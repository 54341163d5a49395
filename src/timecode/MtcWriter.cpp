/*
 * Builds the bytes of MIDI time code messages from a Timecode, carrying the rate in the same two
 * bits that MtcReader decodes.
 */
#include "timecode/MtcWriter.h"

#include "timecode/MtcReader.h"

namespace nv {

std::array<std::uint8_t, 10> MtcFullFrame(const Timecode& tc, TimecodeRate rate, std::uint8_t device) {
    // Each field is masked below 0x80 so it stays a SysEx data byte; rate bits 0..3 shifted left
    // by 5 reach at most 0x60.
    return {0xF0,
            0x7F,
            static_cast<std::uint8_t>(device & 0x7F),
            0x01,
            0x01,
            static_cast<std::uint8_t>((MtcRateBits(rate) << 5) | (tc.hours & 0x1F)),
            static_cast<std::uint8_t>(tc.minutes & 0x3F),
            static_cast<std::uint8_t>(tc.seconds & 0x3F),
            static_cast<std::uint8_t>(tc.frames & 0x1F),
            0xF7};
}

std::uint8_t MtcQuarterFrame(const Timecode& tc, TimecodeRate rate, int piece) {
    int nibble = 0;
    switch (piece & 7) {
        case 0: nibble = tc.frames & 0x0F; break;
        case 1: nibble = (tc.frames >> 4) & 0x01; break;
        case 2: nibble = tc.seconds & 0x0F; break;
        case 3: nibble = (tc.seconds >> 4) & 0x03; break;
        case 4: nibble = tc.minutes & 0x0F; break;
        case 5: nibble = (tc.minutes >> 4) & 0x03; break;
        case 6: nibble = tc.hours & 0x0F; break;
        // Piece 7 packs hour bit 4 together with the rate in bits 1 and 2, where MtcReader takes
        // them back out.
        case 7: nibble = ((tc.hours >> 4) & 0x01) | (MtcRateBits(rate) << 1); break;
    }
    return static_cast<std::uint8_t>(((piece & 7) << 4) | nibble);
}

}  // namespace nv
