#pragma once
// The text of a MIDI output cue that sends MIDI Show Control:
//   MSC GO [cue [list [path]]]        MSC STOP [cue …]     MSC RESUME [cue …]     MSC GO_OFF [cue …]
//   MSC LOAD cue [list [path]]        MSC TIMED_GO hh:mm:ss:ff [cue [list [path]]]
//   MSC SET control value             MSC FIRE macro       MSC ALL_OFF    MSC RESTORE    MSC RESET
// e.g. "MSC GO 12 1" fires cue 12 of list 1 on the receiving desk. Cue numbers are digits with at
// most one "."; case does not matter. The device id and command format come from the settings
// (`MscOutDeviceId`, `MscOutCommandFormat`).
//
// Threads: any; pure.
#include <QString>
#include <cstdint>
#include <vector>

namespace nv {

// Whether the text is meant as MSC (it starts with the word "MSC").
bool IsMscCueText(const QString& text);

struct MscCueParse {
    bool ok = false;
    std::vector<std::uint8_t> bytes;  // the SysEx, F0 … F7
    QString problem;                  // why not, for the operator
};
MscCueParse ParseMscCueText(const QString& text, std::uint8_t deviceId, std::uint8_t commandFormat);

}  // namespace nv
