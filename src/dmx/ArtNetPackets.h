#pragma once
// Art-Net (protocol version 14) packets as this program sends and reads them, built and read
// without any socket: ArtDmx (530 bytes, 512 channels), ArtPoll (14 bytes) and the node address
// of an ArtPollReply.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace nv {

inline constexpr std::uint16_t kArtNetPort = 6454;
inline constexpr std::uint16_t kOpDmx = 0x5000;
inline constexpr std::uint16_t kOpPoll = 0x2000;
inline constexpr std::uint16_t kOpPollReply = 0x2100;
inline constexpr int kArtDmxSize = 530;
inline constexpr int kArtPollSize = 14;

// ArtDmx for `subnet` and `universe` carrying the first 512 bytes of `data` (missing bytes are 0):
// sequence 0, physical 1, net 0, length 512.
QByteArray BuildArtDmx(int subnet, int universe, const std::uint8_t* data, int size);
QByteArray CreateArtPoll();
// The packet's OpCode is that of an ArtPollReply.
bool isArtPoll(const QByteArray& packet);
// The node's IP address written as "a.b.c.d" (bytes 10..13 of an ArtPollReply); nothing when the
// packet is no ArtPollReply or too short to hold the address.
std::optional<QString> ArtPollReplyAddress(const QByteArray& packet);

}  // namespace nv
