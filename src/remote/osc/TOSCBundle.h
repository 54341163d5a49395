#pragma once
// An OSC bundle: a time tag and an ordered list of packets (messages or further bundles), which the
// bundle owns. A received bundle is unpacked completely at once, its messages lazily (TOSCMessage).
//
// Received bundles may nest at most kMaxDepth deep; a deeper datagram is malformed. Bundles built
// in code are not limited, but every operation on them recurses once per level.
//
// Threads: see TOSCPacket.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "remote/osc/TOSCPacket.h"

namespace nv {

class TOSCBundle : public TOSCPacket {
  public:
    // The OSC time tag that means "immediately".
    static constexpr std::uint64_t kImmediately = 1;
    static constexpr int kMaxDepth = 16;

    explicit TOSCBundle(std::uint64_t timeTag = kImmediately);

    // Takes ownership; a null packet is ignored.
    void Add(std::unique_ptr<TOSCPacket> packet);
    const std::vector<std::unique_ptr<TOSCPacket>>& Packets() const { return FPackets; }
    // The time tag as on the wire: seconds since 1900 in the high 32 bits, a binary fraction below.
    std::uint64_t RawTimeTag() const { return FTimeTag; }
    // The same in seconds: seconds + fraction / 2^32.
    long double TimeTag() const;

    TOSCMessage* MatchAddress(std::string_view address) override;
    // "#bundle", the time tag, then each packet as its 32-bit big-endian size and its bytes.
    std::vector<std::uint8_t> ToOSCBytes() const override;
    void Unmatch() override;
    bool IsBundle() const override { return true; }

    // One bundle of `count` bytes at `packetOffset`; nullptr when malformed. The enclosing time tag
    // is not used: a bundle carries its own.
    static std::unique_ptr<TOSCBundle> Unpack(std::span<const std::uint8_t> bytes, std::size_t packetOffset,
                                              std::size_t count, long double timeTag);

  private:
    friend class TOSCPacket;

    static std::unique_ptr<TOSCBundle> UnpackShared(const OSCBuffer& data, std::size_t offset,
                                                    std::size_t count, long double timeTag, int depth);

    std::uint64_t FTimeTag;
    std::vector<std::unique_ptr<TOSCPacket>> FPackets;
};

}  // namespace nv
