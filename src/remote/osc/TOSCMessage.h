#pragma once
// An OSC message: an address (an address pattern when received), a type tag string and arguments.
//
// A received message is decoded lazily: unpacking reads only its address; Decode reads the type tags
// and arguments once, when someone needs them. Arguments are kept as their value bytes: a string
// (s, S) as its bytes without NULs, a blob (b) as its content, 4- and 8-byte values (i, f, c, r, m;
// h, t, d) in host byte order. Built and received messages store them alike, so a decoded message
// encodes back to the same bytes.
//
// Type tags without data (T, F, N, I, [, ]) add no argument, and so does a letter the codec does not
// know: it is skipped without consuming bytes. A message whose address is followed by no type tag
// string at all (older senders) has no arguments.
//
// Threads: see TOSCPacket.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/osc/TOSCPacket.h"

namespace nv {

// How AddAsBytes reads numbers.
struct OSCFormatSettings {
    char DecimalSeparator = '.';
};

enum class TOSCAddResult : int {
    Added = 0,
    UnknownType = 1,       // a type letter other than f, i, s
    ConversionFailed = 2,  // the text is no number of the asked type
};

class TOSCMessage : public TOSCPacket {
  public:
    // A message to send, with type tags "," and no arguments.
    explicit TOSCMessage(std::string address);

    const std::string& Address() const { return FAddress; }
    const std::vector<std::vector<std::uint8_t>>& Arguments() const { return FArguments; }
    bool IsDecoded() const { return FIsDecoded; }
    bool Matched() const { return FMatched; }
    // The time tag of the innermost bundle around the message, in seconds; 0 for a bare message.
    long double TimeTag() const { return FTimeTag; }
    // Where the type tag string starts within the message's bytes (0 for a built message).
    std::size_t TypeTagOffset() const { return FTypeTagOffset; }
    // "," followed by one letter per argument.
    const std::string& TypeTags() const { return FTypeTags; }

    // Adding to a received message decodes it first. A text is written up to its first NUL.
    void AddString(std::string_view text);
    void AddInteger(std::int32_t value);
    void AddFloat(float value);
    void AddBlob(std::span<const std::uint8_t> data);
    // "f": the text as a float (decimal separator from `format`), "i": as a 32-bit integer, "s": as
    // it stands. Blanks around a number are allowed; nothing is added unless the result is Added.
    TOSCAddResult AddAsBytes(char typeLetter, std::string_view text, const OSCFormatSettings& format = {});

    // Reads the type tags and arguments of a received message; does nothing the second time.
    // False, with no arguments, when the bytes end inside a type tag string or an argument.
    bool Decode();

    // The type letter of argument `index` (0-based), none past the last letter.
    std::optional<char> GetTypeTag(std::size_t index) const;
    std::size_t ArgumentCount() const { return FArguments.size(); }
    // These throw std::out_of_range for an index past the last argument; the number forms throw
    // std::invalid_argument for an argument that is not 4 bytes long.
    const std::vector<std::uint8_t>& GetArgument(std::size_t index) const;
    std::int32_t GetArgumentAsInt(std::size_t index) const;
    float GetArgumentAsFloat(std::size_t index) const;
    std::string GetArgumentAsString(std::size_t index) const;

    TOSCMessage* MatchAddress(std::string_view address) override;
    // A received message not yet decoded gives the bytes it was unpacked from.
    std::vector<std::uint8_t> ToOSCBytes() const override;
    void Unmatch() override;
    bool IsBundle() const override { return false; }

    // One message of `count` bytes at `packetOffset`; nullptr when malformed.
    static std::unique_ptr<TOSCMessage> Unpack(std::span<const std::uint8_t> bytes, std::size_t packetOffset,
                                               std::size_t count, long double timeTag);

  private:
    friend class TOSCPacket;

    TOSCMessage(OSCBuffer data, std::size_t offset, std::size_t count, std::string address,
                std::size_t typeTagOffset, long double timeTag);
    static std::unique_ptr<TOSCMessage> UnpackShared(const OSCBuffer& data, std::size_t offset,
                                                     std::size_t count, long double timeTag);
    bool DecodeArguments();
    std::uint32_t Word32Argument(std::size_t index) const;
    void AddWord32(char typeTag, std::uint32_t value);

    std::string FAddress;
    std::vector<std::vector<std::uint8_t>> FArguments;
    bool FIsDecoded = true;
    bool FDecodeFailed = false;
    bool FMatched = false;
    long double FTimeTag = 0;
    std::size_t FTypeTagOffset = 0;
    std::string FTypeTags = ",";
};

}  // namespace nv
