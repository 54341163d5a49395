/*
 * Holds one OSC message and converts it between wire bytes and a list of argument byte vectors.
 * Unpacking reads only the address and records where the type tag string begins. Decode later
 * walks the tag letters with an OSCReader, storing each argument's value bytes and the tag string.
 * Each Add method calls Decode first, so new arguments follow the received ones. Getters read the
 * stored bytes back as integers, floats or strings, and ToOSCBytes either returns the original
 * bytes while nothing was decoded or re-encodes address, tags and arguments in tag order.
 */
#include "remote/osc/TOSCMessage.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "remote/osc/OSCPattern.h"
#include "remote/osc/OSCWire.h"

namespace nv {
namespace {

// Copies the object representation of `value`, so the bytes are in host order; FromHostBytes of
// the same width reverses it exactly.
template <typename Word>
std::vector<std::uint8_t> HostBytes(Word value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Reads sizeof(Word) bytes from the front of `bytes`, so the vector must hold at least that many.
template <typename Word>
Word FromHostBytes(const std::vector<std::uint8_t>& bytes) {
    Word value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// Strips spaces and tabs only, at both ends; any other whitespace is left in place and makes the
// parsers below fail.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// [sign] digits, in the 32-bit range.
bool ParseInteger(std::string_view s, std::int32_t& value) {
    s = TrimBlanks(s);
    // from_chars takes a "-" but no "+".
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // A "+" must be followed by a digit, so "+-5" is refused instead of reaching from_chars as
        // "-5".
        if (s.empty() || !IsDigit(s.front())) return false;
    }
    // from_chars fails with result_out_of_range beyond the int32 range, e.g. "2147483648"; the end
    // check refuses trailing text such as "12abc".
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// [sign] digits [separator digits] [(e|E) [sign] digits], at least one mantissa digit; finite as
// a float. std::from_chars alone would also take "inf", "nan" and hex forms.
bool ParseFloat(std::string_view s, char separator, float& value) {
    s = TrimBlanks(s);
    // `plain` collects the accepted spelling in the form from_chars expects, with the separator
    // turned into '.': "+1,5" with separator ',' becomes "+1.5".
    std::string plain;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
    // `digits` counts mantissa digits on both sides of the separator, so ".5" and "5." pass while
    // "." alone does not.
    std::size_t digits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++digits)
        plain += s[i];
    if (i < s.size() && s[i] == separator) {
        plain += '.';
        for (++i; i < s.size() && IsDigit(s[i]); ++i, ++digits)
            plain += s[i];
    }
    if (digits == 0) return false;
    // An exponent marker needs at least one digit after its optional sign: "1e" and "1e+" are
    // refused.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        plain += s[i++];
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
        std::size_t expDigits = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i, ++expDigits)
            plain += s[i];
        if (expDigits == 0) return false;
    }
    // Anything left over, such as letters, a second separator or "inf", means the text is no plain
    // number.
    if (i != s.size()) return false;
    // digits > 0 guarantees `plain` is not empty; a leading '+' is skipped because from_chars does
    // not take it.
    const char* first = plain.data() + (plain.front() == '+' ? 1 : 0);
    double d = 0;
    // Parsed as a double and narrowed afterwards; a value beyond the double range already fails
    // here with result_out_of_range.
    auto [ptr, ec] = std::from_chars(first, plain.data() + plain.size(), d);
    if (ec != std::errc() || ptr != plain.data() + plain.size()) return false;
    value = static_cast<float>(d);
    // The narrowed value must also be finite as a float.
    return std::isfinite(value);
}

}  // namespace

// A built message starts decoded, with tags "," and no arguments, so Decode on it returns true at
// once.
TOSCMessage::TOSCMessage(std::string address) : FAddress(std::move(address)) {}

// Used by UnpackShared for a received message: the shared buffer may hold a whole datagram, of
// which only offset..offset+count is this message, and its arguments stay unread until Decode.
TOSCMessage::TOSCMessage(OSCBuffer data, std::size_t offset, std::size_t count, std::string address,
                         std::size_t typeTagOffset, long double timeTag)
    : TOSCPacket(std::move(data), offset, count),
      FAddress(std::move(address)),
      FIsDecoded(false),
      FTimeTag(timeTag),
      FTypeTagOffset(typeTagOffset) {}

std::unique_ptr<TOSCMessage> TOSCMessage::UnpackShared(const OSCBuffer& data, std::size_t offset,
                                                       std::size_t count, long double timeTag) {
    // Bounds are tested as count > size - offset, which cannot overflow where offset + count
    // could; a missing buffer fails too.
    if (!data || offset > data->size() || count > data->size() - offset) return nullptr;
    // The reader sees only this message's slice, so the position it reports after the address is
    // relative to the message's first byte, matching what Bytes() returns.
    OSCReader reader(std::span<const std::uint8_t>(*data).subspan(offset, count));
    std::string_view address;
    // An address that cannot be read as an OSC string makes the whole message malformed.
    if (!reader.ReadString(address)) return nullptr;
    return std::unique_ptr<TOSCMessage>(
        new TOSCMessage(data, offset, count, std::string(address), reader.Position(), timeTag));
}

std::unique_ptr<TOSCMessage> TOSCMessage::Unpack(std::span<const std::uint8_t> bytes,
                                                 std::size_t packetOffset, std::size_t count,
                                                 long double timeTag) {
    if (packetOffset > bytes.size() || count > bytes.size() - packetOffset) return nullptr;
    // Only the requested slice is copied, so the new buffer holds exactly `count` bytes starting
    // at offset 0.
    return UnpackShared(CopyBuffer(bytes.subspan(packetOffset, count)), 0, count, timeTag);
}

bool TOSCMessage::Decode() {
    // Later calls repeat the first result without reading again.
    if (FIsDecoded) return !FDecodeFailed;
    // Marked before reading, so a failed decode is not retried.
    FIsDecoded = true;
    if (!DecodeArguments()) {
        FDecodeFailed = true;
        // Arguments read before the failing one are discarded and the tags reset, leaving an empty
        // but consistent message.
        FArguments.clear();
        FTypeTags = ",";
        return false;
    }
    return true;
}

bool TOSCMessage::DecodeArguments() {
    // Starts at the byte after the address within this message's slice.
    OSCReader reader(Bytes(), FTypeTagOffset);
    // No type tag string: a message from a sender that predates them. Its arguments cannot be read.
    if (reader.AtEnd() || reader.Peek() != ',') return true;
    std::string_view tags;
    if (!reader.ReadString(tags)) return false;
    // The leading ',' is skipped; each letter with data consumes its bytes from the reader in
    // order.
    for (const char tag : tags.substr(1)) {
        switch (ArgumentKindOf(tag)) {
            // Data-less tags and unknown letters read nothing and add no argument, so argument
            // indexes can differ from tag letter indexes.
            case OSCArgumentKind::None:
                break;
            case OSCArgumentKind::String: {
                std::string_view text;
                if (!reader.ReadString(text)) return false;
                // The text is stored without its NUL terminator and padding.
                FArguments.emplace_back(text.begin(), text.end());
                break;
            }
            case OSCArgumentKind::Blob: {
                std::span<const std::uint8_t> blob;
                if (!reader.ReadBlob(blob)) return false;
                FArguments.emplace_back(blob.begin(), blob.end());
                break;
            }
            case OSCArgumentKind::Word32: {
                std::uint32_t word = 0;
                if (!reader.ReadWord32(word)) return false;
                // Integers, floats and every other 4-byte kind are stored as the raw word; only
                // the getters interpret it.
                FArguments.push_back(HostBytes(word));
                break;
            }
            case OSCArgumentKind::Word64: {
                std::uint64_t word = 0;
                if (!reader.ReadWord64(word)) return false;
                FArguments.push_back(HostBytes(word));
                break;
            }
        }
    }
    // The tag string is kept only once every argument has been read.
    FTypeTags = std::string(tags);
    return true;
}

void TOSCMessage::AddString(std::string_view text) {
    // Decoding first keeps a received message's own arguments ahead of the new one; if decoding
    // fails they are gone and this text becomes the first argument.
    Decode();
    // find gives npos when there is no NUL, keeping the whole text; "ab\0cd" becomes "ab".
    text = text.substr(0, text.find('\0'));
    FTypeTags += 's';
    FArguments.emplace_back(text.begin(), text.end());
}

void TOSCMessage::AddWord32(char typeTag, std::uint32_t value) {
    Decode();
    FTypeTags += typeTag;
    FArguments.push_back(HostBytes(value));
}

void TOSCMessage::AddInteger(std::int32_t value) {
    // The cast keeps the two's-complement bits: -1 is stored as 0xFFFFFFFF and GetArgumentAsInt
    // turns it back into -1.
    AddWord32('i', static_cast<std::uint32_t>(value));
}

void TOSCMessage::AddFloat(float value) {
    // The float's bit pattern is stored unchanged, so GetArgumentAsFloat returns the same bits,
    // -0.0 included.
    AddWord32('f', std::bit_cast<std::uint32_t>(value));
}

void TOSCMessage::AddBlob(std::span<const std::uint8_t> data) {
    Decode();
    FTypeTags += 'b';
    FArguments.emplace_back(data.begin(), data.end());
}

TOSCAddResult TOSCMessage::AddAsBytes(char typeLetter, std::string_view text,
                                      const OSCFormatSettings& format) {
    // Each number is parsed completely before anything is appended, so a failed conversion leaves
    // the message untouched.
    switch (typeLetter) {
        case 'f': {
            float value = 0;
            if (!ParseFloat(text, format.DecimalSeparator, value)) return TOSCAddResult::ConversionFailed;
            AddFloat(value);
            return TOSCAddResult::Added;
        }
        case 'i': {
            std::int32_t value = 0;
            if (!ParseInteger(text, value)) return TOSCAddResult::ConversionFailed;
            AddInteger(value);
            return TOSCAddResult::Added;
        }
        case 's':
            // The text is taken as it stands, without trimming; AddString cuts it at its first
            // NUL.
            AddString(text);
            return TOSCAddResult::Added;
        default:
            // Any other letter, 'b' included, is refused without decoding the message.
            return TOSCAddResult::UnknownType;
    }
}

std::optional<char> TOSCMessage::GetTypeTag(std::size_t index) const {
    // FTypeTags always starts with ',', so size() - 1 is the number of letters: for ",if" index 1
    // gives 'f' and index 2 gives nothing. Data-less letters count here, so with ",Tif" index 0 is
    // 'T' while argument 0 is the integer.
    if (index >= FTypeTags.size() - 1) return std::nullopt;
    return FTypeTags[index + 1];
}

const std::vector<std::uint8_t>& TOSCMessage::GetArgument(std::size_t index) const {
    if (index >= FArguments.size())
        throw std::out_of_range("OSC argument " + std::to_string(index) + " out of range");
    return FArguments[index];
}

std::uint32_t TOSCMessage::Word32Argument(std::size_t index) const {
    const auto& bytes = GetArgument(index);
    // Only the length is checked, not the type tag: 8-byte values throw, and any 4-byte argument
    // is read as a word.
    if (bytes.size() != 4)
        throw std::invalid_argument("OSC argument " + std::to_string(index) + " is not a 32-bit value");
    return FromHostBytes<std::uint32_t>(bytes);
}

std::int32_t TOSCMessage::GetArgumentAsInt(std::size_t index) const {
    return static_cast<std::int32_t>(Word32Argument(index));
}

float TOSCMessage::GetArgumentAsFloat(std::size_t index) const {
    return std::bit_cast<float>(Word32Argument(index));
}

std::string TOSCMessage::GetArgumentAsString(std::size_t index) const {
    const auto& bytes = GetArgument(index);
    // The stored bytes are returned as they are, so a blob argument comes back as its raw content
    // as well.
    return std::string(bytes.begin(), bytes.end());
}

TOSCMessage* TOSCMessage::MatchAddress(std::string_view address) {
    // The message's own address is the pattern and `address` the concrete one; once matched, the
    // message answers nullptr until Unmatch.
    if (FMatched || !OSCPatternMatches(FAddress, address)) return nullptr;
    FMatched = true;
    return this;
}

void TOSCMessage::Unmatch() {
    FMatched = false;
}

std::vector<std::uint8_t> TOSCMessage::ToOSCBytes() const {
    // Before decoding, the original slice is returned byte for byte.
    if (!FIsDecoded) {
        const auto bytes = Bytes();
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    std::vector<std::uint8_t> out;
    AppendOSCString(out, FAddress);
    // The stored tags go out unchanged, data-less letters included.
    AppendOSCString(out, FTypeTags);
    std::size_t next = 0;
    for (const char tag : std::string_view(FTypeTags).substr(1)) {
        const OSCArgumentKind kind = ArgumentKindOf(tag);
        // `next` advances only for letters with data, pairing the n-th such letter with
        // FArguments[n]; a data letter beyond the stored arguments is written in the tag string
        // but gets no data.
        if (kind == OSCArgumentKind::None || next >= FArguments.size()) continue;
        const auto& arg = FArguments[next++];
        switch (kind) {
            case OSCArgumentKind::None:
                break;
            case OSCArgumentKind::String:
                AppendOSCString(out, std::string_view(reinterpret_cast<const char*>(arg.data()), arg.size()));
                break;
            case OSCArgumentKind::Blob:
                AppendBlob(out, arg);
                break;
            case OSCArgumentKind::Word32:
                AppendWord32(out, FromHostBytes<std::uint32_t>(arg));
                break;
            case OSCArgumentKind::Word64:
                AppendWord64(out, FromHostBytes<std::uint64_t>(arg));
                break;
        }
    }
    return out;
}

}  // namespace nv
