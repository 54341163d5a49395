#pragma once
// MIDI Show Control messages (the MIDI 1.0 MSC recommendation): universal real-time SysEx
//   F0 7F <device id> 02 <command format> <command> <data> F7
// read from the bytes a port delivers and built for MSC cues. Cue numbers, lists and paths travel
// as ASCII digits and "." separated by 00; TIMED_GO carries a time before them, SET a control
// number and value (14 bits each, low 7 bits first), FIRE a macro number.
//
// Threads: any; pure, no allocation beyond the strings of the result.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nv {

inline constexpr std::uint8_t kMscAllCall = 0x7F;     // device id every device answers to
inline constexpr std::uint8_t kMscAllTypes = 0x7F;    // command format every device takes

enum class MscCommand : std::uint8_t {
    Go = 0x01,
    Stop = 0x02,
    Resume = 0x03,
    TimedGo = 0x04,
    Load = 0x05,
    Set = 0x06,
    Fire = 0x07,
    AllOff = 0x08,
    Restore = 0x09,
    Reset = 0x0A,
    GoOff = 0x0B,
};

// The command's name as the standard writes it ("GO", "TIMED_GO", …); "0x1A" for others.
std::string MscCommandName(std::uint8_t command);
// The command a name means (case does not matter); nothing for an unknown name.
std::optional<std::uint8_t> MscCommandByName(const std::string& name);

struct MscTime {
    int hours = 0, minutes = 0, seconds = 0, frames = 0, fractional = 0;
};

struct MscMessage {
    std::uint8_t deviceId = kMscAllCall;
    std::uint8_t commandFormat = kMscAllTypes;
    std::uint8_t command = 0;
    // GO, STOP, RESUME, TIMED_GO, LOAD, GO_OFF: empty when not given.
    std::string cueNumber, cueList, cuePath;
    // TIMED_GO and (optional) SET.
    std::optional<MscTime> time;
    // SET.
    int control = 0, value = 0;
    // FIRE.
    int macro = 0;
};

// Reads one MSC message from a whole SysEx (F0 … F7). Nothing when the bytes are no MSC message
// or break its rules (a cue number with other characters than digits and ".", a field too long,
// data missing that the command needs).
// The recommendation limits a whole message to this many bytes; longer ones are not read.
inline constexpr std::size_t kMscMaxMessage = 128;

std::optional<MscMessage> ParseMsc(const std::uint8_t* bytes, std::size_t size);

// The SysEx for a message, F0 to F7.
std::vector<std::uint8_t> BuildMsc(const MscMessage& message);

// Whether a receiver with this device id and command format takes the message: its own id, or
// the all-call id, or any id when the receiver's is 0x7F; its format, or all-types, or any format
// when the receiver's is all-types.
bool MscAccepts(const MscMessage& message, std::uint8_t deviceId, std::uint8_t commandFormat);

}  // namespace nv
