/*
 * Reads and writes MSC SysEx messages. ParseMsc checks the framing and that every byte between F0
 * and F7 is a 7-bit data byte. It takes the device id, format and command from fixed offsets, then
 * reads the command's own data with ReadCueFields and ReadTime. BuildMsc writes the same layout
 * with PutTime and PutCueFields, masking each header value to 7 bits. kNames links command bytes
 * to the names that MscCommandName and MscCommandByName use.
 */
#include "remote/msc/MscMessage.h"

#include <algorithm>
#include <cctype>

namespace nv {
namespace {

constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kEox = 0xF7;
constexpr std::uint8_t kRealTime = 0x7F;
constexpr std::uint8_t kMscSubId = 0x02;
// A cue field can never be longer than a whole message.
constexpr std::size_t kMaxMessage = kMscMaxMessage;

struct Name {
    std::uint8_t command;
    const char* name;
};
constexpr Name kNames[] = {
    {0x01, "GO"},     {0x02, "STOP"},    {0x03, "RESUME"},  {0x04, "TIMED_GO"},
    {0x05, "LOAD"},   {0x06, "SET"},     {0x07, "FIRE"},    {0x08, "ALL_OFF"},
    {0x09, "RESTORE"}, {0x0A, "RESET"},  {0x0B, "GO_OFF"},
};

bool CueChar(std::uint8_t c) {
    return (c >= '0' && c <= '9') || c == '.';
}

// Cue number, list and path: fields of digits and "." separated by 00, each optional from the
// end. False when a field holds anything else or more than three fields are given.
bool ReadCueFields(const std::uint8_t* p, std::size_t n, MscMessage& m) {
    // Each 00 moves to the next field, and a third separator fails. For example, bytes "12" 00 "3"
    // give cueNumber "12" and cueList "3". A trailing 00 leaves the following field empty, and
    // empty data leaves all three fields empty.
    std::string* fields[] = {&m.cueNumber, &m.cueList, &m.cuePath};
    std::size_t field = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == 0x00) {
            if (++field >= 3) return false;
            continue;
        }
        if (!CueChar(p[i])) return false;
        fields[field]->push_back(static_cast<char>(p[i]));
    }
    return true;
}

// Needs at least five bytes. After masking, each part must lie in the range the return line checks
// (hours below 24, frames below 30, and so on), or the whole read fails.
bool ReadTime(const std::uint8_t* p, std::size_t n, MscTime& t) {
    if (n < 5) return false;
    // The hour byte carries the frame rate in bits 5 and 6; the frame byte the colour-frame and
    // sign bits in 5 and 6.
    t.hours = p[0] & 0x1F;
    t.minutes = p[1] & 0x7F;
    t.seconds = p[2] & 0x7F;
    t.frames = p[3] & 0x1F;
    t.fractional = p[4] & 0x7F;
    return t.hours < 24 && t.minutes < 60 && t.seconds < 60 && t.frames < 30 && t.fractional < 100;
}

// Fields are written up to the last non-empty one. An empty field before it still gets its 00, so
// an empty number with list "2" is written as 00 then "2". Characters other than digits and "."
// are dropped.
void PutCueFields(std::vector<std::uint8_t>& out, const MscMessage& m) {
    const std::string* fields[] = {&m.cueNumber, &m.cueList, &m.cuePath};
    int last = -1;
    for (int i = 0; i < 3; ++i)
        if (!fields[i]->empty()) last = i;
    for (int i = 0; i <= last; ++i) {
        if (i > 0) out.push_back(0x00);
        for (char c : *fields[i])
            if (CueChar(static_cast<std::uint8_t>(c))) out.push_back(static_cast<std::uint8_t>(c));
    }
}

// Each part is clamped to the range ReadTime accepts, so a built TIMED_GO parses again. The hour
// byte goes out with its frame-rate bits at zero.
void PutTime(std::vector<std::uint8_t>& out, const MscTime& t) {
    out.push_back(static_cast<std::uint8_t>(std::clamp(t.hours, 0, 23)));
    out.push_back(static_cast<std::uint8_t>(std::clamp(t.minutes, 0, 59)));
    out.push_back(static_cast<std::uint8_t>(std::clamp(t.seconds, 0, 59)));
    out.push_back(static_cast<std::uint8_t>(std::clamp(t.frames, 0, 29)));
    out.push_back(static_cast<std::uint8_t>(std::clamp(t.fractional, 0, 99)));
}

}  // namespace

// An unnamed command prints as "0x" followed by two upper-case hex digits, for example 0x1A gives
// "0x1A".
std::string MscCommandName(std::uint8_t command) {
    for (const Name& n : kNames)
        if (n.command == command) return n.name;
    static const char* hex = "0123456789ABCDEF";
    return std::string("0x") + hex[(command >> 4) & 0x0F] + hex[command & 0x0F];
}

// The name is upper-cased byte by byte before comparing, so "timed_go" gives 0x04.
std::optional<std::uint8_t> MscCommandByName(const std::string& name) {
    std::string upper;
    for (char c : name)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    for (const Name& n : kNames)
        if (upper == n.name) return n.command;
    return std::nullopt;
}

std::optional<MscMessage> ParseMsc(const std::uint8_t* bytes, std::size_t size) {
    // Seven bytes is the smallest message: F0, 7F, device id, 02, format, command, F7.
    if (!bytes || size < 7 || size > kMaxMessage) return std::nullopt;
    if (bytes[0] != kSysEx || bytes[size - 1] != kEox || bytes[1] != kRealTime || bytes[3] != kMscSubId)
        return std::nullopt;
    // The loop skips only the first and last byte, so a stray status byte anywhere in between
    // rejects the message.
    for (std::size_t i = 1; i + 1 < size; ++i)
        if (bytes[i] & 0x80) return std::nullopt;  // a SysEx carries only data bytes
    MscMessage m;
    m.deviceId = bytes[2];
    m.commandFormat = bytes[4];
    m.command = bytes[5];
    const std::uint8_t* data = bytes + 6;
    // n counts the data bytes between the command byte and F7.
    const std::size_t n = size - 7;
    switch (static_cast<MscCommand>(m.command)) {
        case MscCommand::Go:
        case MscCommand::Stop:
        case MscCommand::Resume:
        case MscCommand::GoOff:
            if (!ReadCueFields(data, n, m)) return std::nullopt;
            break;
        case MscCommand::Load:
            if (!ReadCueFields(data, n, m) || m.cueNumber.empty()) return std::nullopt;
            break;
        case MscCommand::TimedGo: {
            MscTime t;
            // ReadTime fails when n is below 5, and the short-circuit stops there, so n - 5 cannot
            // wrap around.
            if (!ReadTime(data, n, t) || !ReadCueFields(data + 5, n - 5, m)) return std::nullopt;
            m.time = t;
            break;
        }
        case MscCommand::Set: {
            // Four bytes hold control and value; nine add a time. Each value is 14 bits with the
            // low 7 first, for example bytes 0x10 and 0x01 give 16 + 128 = 144.
            if (n != 4 && n != 9) return std::nullopt;
            m.control = data[0] | (data[1] << 7);
            m.value = data[2] | (data[3] << 7);
            if (n == 9) {
                MscTime t;
                if (!ReadTime(data + 4, 5, t)) return std::nullopt;
                m.time = t;
            }
            break;
        }
        case MscCommand::Fire:
            if (n != 1) return std::nullopt;
            m.macro = data[0];
            break;
        case MscCommand::AllOff:
        case MscCommand::Restore:
        case MscCommand::Reset:
            if (n != 0) return std::nullopt;
            break;
        // The message keeps its command byte and no data fields.
        default:
            // Other commands (standby, sequence, clocks, open and close of cue lists, …) are read
            // as such; the receiver decides what it does with them.
            break;
    }
    return m;
}

std::vector<std::uint8_t> BuildMsc(const MscMessage& m) {
    // Every header byte is masked to 7 bits so the SysEx holds only data bytes.
    std::vector<std::uint8_t> out{kSysEx, kRealTime, static_cast<std::uint8_t>(m.deviceId & 0x7F), kMscSubId,
                                  static_cast<std::uint8_t>(m.commandFormat & 0x7F),
                                  static_cast<std::uint8_t>(m.command & 0x7F)};
    switch (static_cast<MscCommand>(m.command)) {
        case MscCommand::TimedGo:
            // A TIMED_GO without a time is written with an all-zero time.
            PutTime(out, m.time.value_or(MscTime{}));
            PutCueFields(out, m);
            break;
        case MscCommand::Set:
            out.push_back(static_cast<std::uint8_t>(m.control & 0x7F));
            out.push_back(static_cast<std::uint8_t>((m.control >> 7) & 0x7F));
            out.push_back(static_cast<std::uint8_t>(m.value & 0x7F));
            out.push_back(static_cast<std::uint8_t>((m.value >> 7) & 0x7F));
            if (m.time) PutTime(out, *m.time);
            break;
        case MscCommand::Fire:
            out.push_back(static_cast<std::uint8_t>(m.macro & 0x7F));
            break;
        case MscCommand::AllOff:
        case MscCommand::Restore:
        case MscCommand::Reset:
            break;
        // GO, STOP, RESUME, LOAD, GO_OFF and any unnamed command carry only cue fields, and none
        // at all when all three are empty.
        default:
            PutCueFields(out, m);
            break;
    }
    out.push_back(kEox);
    return out;
}

// A 0x7F on either side matches any id or format.
bool MscAccepts(const MscMessage& m, std::uint8_t deviceId, std::uint8_t commandFormat) {
    const bool device = deviceId == kMscAllCall || m.deviceId == kMscAllCall || m.deviceId == deviceId;
    const bool format = commandFormat == kMscAllTypes || m.commandFormat == kMscAllTypes ||
                        m.commandFormat == commandFormat;
    return device && format;
}

}  // namespace nv
