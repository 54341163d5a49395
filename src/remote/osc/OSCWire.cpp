/*
 * Low-level OSC encoding over byte spans and vectors. OSCReader walks a span with pos_. Each Read
 * either fills its output and advances past what it consumed, or returns false; ReadWord64 and
 * ReadBlob put the position back on failure. The Append functions write the same forms onto a
 * growing vector. ArgumentKindOf tells a message parser how many bytes each type tag takes.
 */
#include "remote/osc/OSCWire.h"

#include <algorithm>

namespace nv {

OSCArgumentKind ArgumentKindOf(char typeTag) {
    switch (typeTag) {
        case 's':
        case 'S':
            return OSCArgumentKind::String;
        case 'b':
            return OSCArgumentKind::Blob;
        case 'i':
        case 'f':
        case 'c':
        case 'r':
        case 'm':
            return OSCArgumentKind::Word32;
        case 'h':
        case 't':
        case 'd':
            return OSCArgumentKind::Word64;
        default:
            return OSCArgumentKind::None;
    }
}

bool OSCReader::ReadString(std::string_view& text) {
    if (pos_ >= bytes_.size()) return false;
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(pos_);
    const auto nul = std::find(begin, bytes_.end(), std::uint8_t{0});
    if (nul == bytes_.end()) return false;
    const std::size_t nulPos = static_cast<std::size_t>(nul - bytes_.begin());
    // Padding counts from the span's start and always ends past the NUL on a multiple of 4. A NUL
    // at 5 gives 8, a NUL at 7 gives 8, and a NUL at 8 gives 12.
    const std::size_t next = nulPos - nulPos % 4 + 4;
    if (next > bytes_.size()) return false;
    text = std::string_view(reinterpret_cast<const char*>(bytes_.data() + pos_), nulPos - pos_);
    pos_ = next;
    return true;
}

bool OSCReader::ReadBytes(std::size_t count, std::span<const std::uint8_t>& data) {
    // The check subtracts instead of adding, so a huge count cannot overflow pos_ + count.
    if (pos_ > bytes_.size() || count > bytes_.size() - pos_) return false;
    data = bytes_.subspan(pos_, count);
    pos_ += count;
    return true;
}

bool OSCReader::ReadWord32(std::uint32_t& value) {
    std::span<const std::uint8_t> b;
    if (!ReadBytes(4, b)) return false;
    // The four bytes are assembled big-endian, with b[0] as the most significant.
    value = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    return true;
}

bool OSCReader::ReadWord64(std::uint64_t& value) {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    const std::size_t start = pos_;
    // If the low word is missing, the position goes back, so a failed read does not leave it
    // half-way through the word.
    if (!ReadWord32(high) || !ReadWord32(low)) {
        pos_ = start;
        return false;
    }
    value = (std::uint64_t{high} << 32) | low;
    return true;
}

bool OSCReader::ReadBlob(std::span<const std::uint8_t>& data) {
    const std::size_t start = pos_;
    std::uint32_t size = 0;
    std::span<const std::uint8_t> padding;
    // The size is rounded up to a multiple of 4: size 5 takes 3 padding bytes, size 8 takes none.
    // Any failure, including in the size word, restores the start position.
    if (!ReadWord32(size) || !ReadBytes(size, data) || !ReadBytes((4 - size % 4) % 4, padding)) {
        pos_ = start;
        return false;
    }
    return true;
}

void AppendOSCString(std::vector<std::uint8_t>& out, std::string_view text) {
    // The text is cut at its first NUL, then 4 - size % 4 NULs follow, which is always at least
    // one: "abc" gets 1 and "abcd" gets 4.
    text = text.substr(0, text.find('\0'));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), 4 - text.size() % 4, std::uint8_t{0});
}

void AppendWord32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void AppendWord64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    AppendWord32(out, static_cast<std::uint32_t>(value >> 32));
    AppendWord32(out, static_cast<std::uint32_t>(value));
}

void AppendBlob(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
    AppendWord32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // Unlike strings, a blob gets 0 to 3 NULs, so a blob of 8 bytes gets none.
    out.insert(out.end(), (4 - data.size() % 4) % 4, std::uint8_t{0});
}

}  // namespace nv
