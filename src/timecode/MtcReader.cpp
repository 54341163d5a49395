/*
 * Rebuilds MIDI time code from quarter-frame pieces and full-frame SysEx, turning both into
 * TimecodeSync readings. A completed piece 7 sets cycleStart_, and from then on each piece that
 * arrives in order gives a reading, a quarter frame apart. A full frame or any break in order
 * resets that state.
 */
#include "timecode/MtcReader.h"

namespace nv {

TimecodeRate MtcRate(int bits) {
    switch (bits & 3) {
        case 0: return TimecodeRate::Fps24;
        case 1: return TimecodeRate::Fps25;
        case 2: return TimecodeRate::Fps2997Drop;
        default: return TimecodeRate::Fps30;
    }
}

int MtcRateBits(TimecodeRate rate) {
    switch (rate) {
        case TimecodeRate::Fps24: return 0;
        case TimecodeRate::Fps25: return 1;
        case TimecodeRate::Fps2997Drop: return 2;
        case TimecodeRate::Fps30: return 3;
    }
    return 1;
}

void MtcReader::Reset() {
    next_ = 0;
    inOrder_ = 0;
    haveCycle_ = false;
}

std::optional<TimecodeSync> MtcReader::QuarterFrame(std::uint8_t data, std::int64_t atNs) {
    const int piece = (data >> 4) & 7;
    // A break discards the run; piece 0 can begin a new one, and any other piece is dropped.
    if (piece != next_) {
        Reset();
        if (piece != 0) return std::nullopt;
    }
    nibbles_[piece] = data & 0x0F;
    next_ = (piece + 1) & 7;
    ++inOrder_;
    // The new cycle names the frame two later, so readings go on before its piece 7 confirms it.
    if (piece == 0 && haveCycle_) cycleStart_ += 2;  // the next time, two frames on
    // Requiring eight pieces in order guarantees that all eight nibbles come from this run.
    if (piece == 7 && inOrder_ >= 8) {
        const Timecode tc{((nibbles_[7] & 1) << 4) | nibbles_[6], ((nibbles_[5] & 3) << 4) | nibbles_[4],
                          ((nibbles_[3] & 3) << 4) | nibbles_[2], ((nibbles_[1] & 1) << 4) | nibbles_[0]};
        const TimecodeRate rate = MtcRate(nibbles_[7] >> 1);
        if (!ValidTimecode(tc, rate)) {
            Reset();
            return std::nullopt;
        }
        rate_ = rate;
        cycleStart_ = static_cast<double>(FrameNumber(tc, rate));
        haveCycle_ = true;
    }
    if (!haveCycle_) return std::nullopt;
    // For example, piece 5 of a cycle at frame 100 reads 101.25.
    return TimecodeSync{cycleStart_ + piece / 4.0, rate_, atNs, true};
}

std::optional<TimecodeSync> MtcReader::FullFrame(const std::uint8_t* b, std::size_t size, std::int64_t atNs) {
    // The device byte b[2] is not checked, so any device ID is accepted.
    if (!b || size != 10 || b[0] != 0xF0 || b[1] != 0x7F || b[3] != 0x01 || b[4] != 0x01 || b[9] != 0xF7)
        return std::nullopt;
    const TimecodeRate rate = MtcRate(b[5] >> 5);
    const Timecode tc{b[5] & 0x1F, b[6] & 0x7F, b[7] & 0x7F, b[8] & 0x7F};
    if (!ValidTimecode(tc, rate)) return std::nullopt;
    Reset();
    rate_ = rate;
    return TimecodeSync{static_cast<double>(FrameNumber(tc, rate)), rate, atNs, false};
}

}  // namespace nv
