#include "remote/midi/MidiStreamParser.h"

namespace nv {

int MidiMessageLength(std::uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xF0) {
        const std::uint8_t kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    }
    switch (status) {
        case 0xF1:  // time code quarter frame
        case 0xF3:  // song select
            return 2;
        case 0xF2:  // song position
            return 3;
        case 0xF6:  // tune request
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
        case 0xFF:
            return 1;
        default:  // SysEx start and end, undefined codes
            return 0;
    }
}

void MidiStreamParser::Reset() {
    running_ = 0;
    have_ = 0;
    inSysEx_ = false;
}

bool MidiStreamParser::Take(std::uint8_t byte, MidiShortMessage& out) {
    if (byte >= 0xF8) return false;  // real-time bytes may stand anywhere, even inside a message
    if (byte >= 0x80) {
        have_ = 0;
        if (byte < 0xF0) {
            running_ = byte;
            inSysEx_ = false;
            return false;
        }
        // System common messages and SysEx cancel running status; their data is skipped.
        running_ = 0;
        inSysEx_ = byte == 0xF0;
        return false;
    }
    if (inSysEx_ || running_ == 0) return false;
    data_[have_++] = byte;
    const int need = MidiMessageLength(running_) - 1;
    if (have_ < need) return false;
    out.status = running_;
    out.data1 = data_[0];
    out.data2 = need == 2 ? data_[1] : 0;
    have_ = 0;
    return true;
}

}  // namespace nv
