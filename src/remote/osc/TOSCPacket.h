#pragma once
// An OSC 1.0 packet: a message or a bundle. Packets are unpacked from received datagrams or built
// for sending; the codec only turns bytes into packets and packets into bytes.
//
// A malformed datagram (one that ends inside a string, a size or an argument, declares an element
// past its end, nests bundles deeper than TOSCBundle::kMaxDepth, ...) unpacks to nullptr, and the
// caller drops it. Unpacking copies the datagram once; the packets of one datagram share that copy,
// so memory stays proportional to the datagram's size.
//
// Threads: a packet and everything it contains belong to one thread at a time; nothing is shared
// with other packets except the read-only copy of the datagram.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace nv {

class TOSCMessage;

using OSCBuffer = std::shared_ptr<const std::vector<std::uint8_t>>;

class TOSCPacket {
  public:
    virtual ~TOSCPacket() = default;
    TOSCPacket(const TOSCPacket&) = delete;
    TOSCPacket& operator=(const TOSCPacket&) = delete;

    // The first message, in order, that is not yet matched and whose address, read as an OSC
    // address pattern, matches `address`; it is marked matched so that it answers only once until
    // Unmatch. nullptr when there is none.
    virtual TOSCMessage* MatchAddress(std::string_view address) = 0;
    // The packet in its wire form.
    virtual std::vector<std::uint8_t> ToOSCBytes() const = 0;
    // Clears the matched marks (of every contained message, for a bundle).
    virtual void Unmatch() = 0;
    virtual bool IsBundle() const = 0;

    // A whole datagram: a bundle when it starts with "#", else a message. nullptr when malformed.
    static std::unique_ptr<TOSCPacket> Unpack(std::span<const std::uint8_t> datagram);
    // One packet of `count` bytes at `packetOffset`, as an element of a bundle whose time tag is
    // `timeTag`. nullptr when malformed or out of the given bytes.
    static std::unique_ptr<TOSCPacket> Unpack(std::span<const std::uint8_t> bytes, std::size_t packetOffset,
                                              std::size_t count, long double timeTag);

    // The bytes this packet was unpacked from (empty for a built packet).
    std::span<const std::uint8_t> Bytes() const;

  protected:
    TOSCPacket() = default;
    TOSCPacket(OSCBuffer data, std::size_t offset, std::size_t count);

    // `depth` counts the bundles around the packet; beyond TOSCBundle::kMaxDepth it fails.
    static std::unique_ptr<TOSCPacket> UnpackShared(const OSCBuffer& data, std::size_t offset,
                                                    std::size_t count, long double timeTag, int depth);
    static OSCBuffer CopyBuffer(std::span<const std::uint8_t> bytes);

    OSCBuffer FData;
    std::size_t FOffset = 0;
    std::size_t FCount = 0;
};

}  // namespace nv
