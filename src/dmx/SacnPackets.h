#pragma once
// Streaming ACN (ANSI E1.31) data packets as this program sends them, built without any socket:
// one universe of 512 slots with start code 0, from a source named by a CID (a UUID kept in the
// settings) and a source name. Also the other direction, a reader of such packets, so tests and
// tools can check what went out.
//
// Layout (all fields big-endian): root layer (preamble 0x0010, post-amble 0, "ASC-E1.17" id,
// flags and length, vector 4, CID), framing layer (flags and length, vector 2, source name in 64
// bytes, priority, synchronisation address 0, sequence, options, universe), DMP layer (flags and
// length, vector 2, address and data type 0xA1, first address 0, increment 1, count 513, start
// code, slots). 638 bytes in all.
//
// Threads: any; pure.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace nv {

inline constexpr std::uint16_t kSacnPort = 5568;
inline constexpr int kSacnDataSize = 638;
inline constexpr int kSacnMaxUniverse = 63999;
inline constexpr int kSacnMaxPriority = 200;
inline constexpr int kSacnDefaultPriority = 100;

using SacnCid = std::array<std::uint8_t, 16>;

struct SacnSource {
    SacnCid cid{};
    QString name;  // at most 63 bytes of UTF-8 are sent
    int universe = 1;                       // 1..63999
    int priority = kSacnDefaultPriority;    // 0..200
};

// Options of the framing layer.
inline constexpr std::uint8_t kSacnPreviewData = 0x80;
inline constexpr std::uint8_t kSacnStreamTerminated = 0x40;

// A data packet carrying the first 512 bytes of `data` (missing bytes are 0).
QByteArray BuildSacnData(const SacnSource& source, std::uint8_t sequence, std::uint8_t options,
                         const std::uint8_t* data, int size);

// The multicast group a universe is sent to: 239.255.<high byte>.<low byte>, as an IPv4 address in
// host order.
std::uint32_t SacnMulticastGroup(int universe);

// A CID written as a UUID ("8-4-4-4-12" hexadecimal digits, braces allowed); nothing when the text
// is no UUID or is the nil UUID (a CID must name its source).
std::optional<SacnCid> ParseSacnCid(const QString& text);
QString SacnCidText(const SacnCid& cid);
// A new random (version 4) UUID.
SacnCid NewSacnCid();

// What a data packet holds, when it is one this reader understands (start code 0 or any other;
// slot count 0..512).
struct SacnFrame {
    SacnCid cid{};
    QString sourceName;
    int priority = 0;
    int sequence = 0;
    std::uint8_t options = 0;
    int universe = 0;
    std::uint8_t startCode = 0;
    QByteArray levels;  // the slots after the start code
};
std::optional<SacnFrame> ReadSacnData(const QByteArray& packet);

}  // namespace nv
