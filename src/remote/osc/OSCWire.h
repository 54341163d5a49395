#pragma once
// Reading and writing the OSC 1.0 wire forms: strings padded with NULs to a multiple of 4, big-endian
// 32- and 64-bit words, blobs. The reader never reads outside the bytes it is given: every read
// reports failure instead, so a truncated datagram cannot make the codec touch memory past its end.
//
// Offsets are relative to the start of the packet being read: the padding of OSC strings counts
// from there.
//
// Threads: plain values, no shared state.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace nv {

// Kinds of argument data a type tag letter stands for.
enum class OSCArgumentKind {
    None,    // no bytes: T, F, N, I, [, ] and every letter the codec does not know
    String,  // s, S: an OSC string
    Blob,    // b: a 32-bit size, the bytes, NULs to a multiple of 4
    Word32,  // i, f, c, r, m: 4 bytes big-endian
    Word64,  // h, t, d: 8 bytes big-endian
};

OSCArgumentKind ArgumentKindOf(char typeTag);

class OSCReader {
  public:
    explicit OSCReader(std::span<const std::uint8_t> bytes, std::size_t offset = 0)
        : bytes_(bytes), pos_(offset) {}

    std::size_t Position() const { return pos_; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    // The byte at the read position; only valid when not AtEnd.
    std::uint8_t Peek() const { return bytes_[pos_]; }

    // An OSC string: its bytes up to the NUL; the position moves past the padding. Fails when no
    // NUL comes before the end or when the padding would run past the end.
    bool ReadString(std::string_view& text);
    bool ReadWord32(std::uint32_t& value);
    bool ReadWord64(std::uint64_t& value);
    // The blob's bytes without size and padding.
    bool ReadBlob(std::span<const std::uint8_t>& data);
    // `count` raw bytes.
    bool ReadBytes(std::size_t count, std::span<const std::uint8_t>& data);

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
};

// Writes the text's bytes up to its first NUL (an OSC string cannot hold one), then 1 to 4 NULs.
void AppendOSCString(std::vector<std::uint8_t>& out, std::string_view text);
void AppendWord32(std::vector<std::uint8_t>& out, std::uint32_t value);
void AppendWord64(std::vector<std::uint8_t>& out, std::uint64_t value);
// Size, bytes, then 0 to 3 NULs.
void AppendBlob(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data);

}  // namespace nv
