/*
 * Builds and reads sACN data packets as byte arrays with fixed offsets, plus helpers for multicast
 * groups and source CIDs. BuildSacnData fills a zeroed 638-byte array field by field with the
 * big-endian Put helpers and writes each layer's flags and length from the final array size.
 * ReadSacnData checks the same fields with the Get helpers and accepts a shorter packet only when
 * all three layer lengths match its real size. The CID helpers convert between the 16 raw bytes
 * and UUID text through QUuid.
 */
#include "dmx/SacnPackets.h"

#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>

namespace nv {
namespace {

constexpr std::uint8_t kAcnId[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr std::uint32_t kVectorRootData = 0x00000004;
constexpr std::uint32_t kVectorFramingData = 0x00000002;
constexpr std::uint8_t kVectorDmpSetProperty = 0x02;
constexpr std::uint8_t kDmpAddressAndDataType = 0xA1;
constexpr int kSlots = 512;
constexpr int kRootStart = 16;     // the root layer's flags and length
constexpr int kFramingStart = 38;  // the framing layer's flags and length
constexpr int kDmpStart = 115;     // the DMP layer's flags and length
constexpr int kNameBytes = 64;
constexpr int kHeaderSize = 126;   // everything before the first slot

// Big-endian: the high byte goes first, so 0x0010 is written as 00 10.
void Put16(QByteArray& p, int at, std::uint16_t v) {
    p[at] = static_cast<char>(v >> 8);
    p[at + 1] = static_cast<char>(v & 0xFF);
}
void Put32(QByteArray& p, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}
std::uint16_t Get16(const QByteArray& p, int at) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(p[at]) << 8) | static_cast<std::uint8_t>(p[at + 1]));
}
std::uint32_t Get32(const QByteArray& p, int at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(p[at + i]);
    return v;
}
// Flags 0x7 in the top nibble, then the length of the PDU from this field to the packet's end.
void PutFlagsAndLength(QByteArray& p, int at) {
    // p must already have its final size. On a 638-byte packet the root at 16 gets 0x726E (622
    // bytes), the framing layer at 38 gets 0x7258 (600), and the DMP layer at 115 gets 0x720B
    // (523).
    Put16(p, at, static_cast<std::uint16_t>(0x7000 | ((p.size() - at) & 0x0FFF)));
}
bool FlagsAndLengthFit(const QByteArray& p, int at) {
    const std::uint16_t v = Get16(p, at);
    // The length is checked against the received size, so a packet that was cut short or padded
    // fails here.
    return (v & 0xF000) == 0x7000 && (v & 0x0FFF) == p.size() - at;
}

}  // namespace

QByteArray BuildSacnData(const SacnSource& source, std::uint8_t sequence, std::uint8_t options,
                         const std::uint8_t* data, int size) {
    // Zero-filled, so every field not written below, the name padding and any missing slots stay
    // 0.
    QByteArray p(kSacnDataSize, '\0');
    Put16(p, 0, 0x0010);  // preamble size
    Put16(p, 2, 0x0000);  // post-amble size
    std::copy(std::begin(kAcnId), std::end(kAcnId), p.begin() + 4);
    PutFlagsAndLength(p, kRootStart);
    Put32(p, 18, kVectorRootData);
    std::copy(source.cid.begin(), source.cid.end(), p.begin() + 22);

    PutFlagsAndLength(p, kFramingStart);
    Put32(p, 40, kVectorFramingData);
    // The name is cut on a whole UTF-8 character and always ends with a NUL.
    QByteArray name = source.name.toUtf8();
    // At most 63 bytes are kept, and the zero-filled buffer supplies the NUL at offset 44 plus the
    // name's length.
    if (name.size() > kNameBytes - 1) {
        int cut = kNameBytes - 1;
        // Steps back over UTF-8 continuation bytes (10xxxxxx). If byte 63 is the second byte of a
        // two-byte character that starts at 62, cut becomes 62 and that character is dropped
        // whole.
        while (cut > 0 && (static_cast<std::uint8_t>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    std::copy(name.begin(), name.end(), p.begin() + 44);
    p[108] = static_cast<char>(std::clamp(source.priority, 0, kSacnMaxPriority));
    Put16(p, 109, 0);  // no synchronisation universe
    p[111] = static_cast<char>(sequence);
    p[112] = static_cast<char>(options);
    Put16(p, 113, static_cast<std::uint16_t>(std::clamp(source.universe, 1, kSacnMaxUniverse)));

    PutFlagsAndLength(p, kDmpStart);
    p[117] = static_cast<char>(kVectorDmpSetProperty);
    p[118] = static_cast<char>(kDmpAddressAndDataType);
    Put16(p, 119, 0x0000);  // first property address
    Put16(p, 121, 0x0001);  // address increment
    // 512 slots plus the start code makes 513.
    Put16(p, 123, static_cast<std::uint16_t>(kSlots + 1));
    p[125] = 0;  // start code: dimmer levels
    const int n = std::clamp(size, 0, kSlots);
    if (data && n > 0) std::copy(data, data + n, p.begin() + kHeaderSize);
    return p;
}

std::uint32_t SacnMulticastGroup(int universe) {
    const auto u = static_cast<std::uint32_t>(std::clamp(universe, 1, kSacnMaxUniverse));
    return (239u << 24) | (255u << 16) | u;
}

std::optional<SacnCid> ParseSacnCid(const QString& text) {
    const QUuid uuid(text.trimmed());
    // QUuid gives a null UUID both for text it cannot parse and for the nil UUID, so both are
    // refused here.
    if (uuid.isNull()) return std::nullopt;
    const QByteArray bytes = uuid.toRfc4122();
    SacnCid cid{};
    std::copy(bytes.begin(), bytes.end(), cid.begin());
    return cid;
}

QString SacnCidText(const SacnCid& cid) {
    return QUuid::fromRfc4122(QByteArray(reinterpret_cast<const char*>(cid.data()), 16))
        .toString(QUuid::WithoutBraces);
}

SacnCid NewSacnCid() {
    SacnCid cid{};
    QRandomGenerator* random = QRandomGenerator::system();
    for (auto& b : cid)
        b = static_cast<std::uint8_t>(random->bounded(256));
    // Only these six bits are fixed; the other 122 stay random.
    cid[6] = static_cast<std::uint8_t>((cid[6] & 0x0F) | 0x40);  // version 4
    cid[8] = static_cast<std::uint8_t>((cid[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return cid;
}

std::optional<SacnFrame> ReadSacnData(const QByteArray& packet) {
    // 126 bytes is a header carrying only a start code, and 638 is a full universe.
    if (packet.size() < kHeaderSize || packet.size() > kSacnDataSize) return std::nullopt;
    if (Get16(packet, 0) != 0x0010 || Get16(packet, 2) != 0) return std::nullopt;
    if (!std::equal(std::begin(kAcnId), std::end(kAcnId), packet.begin() + 4,
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
        return std::nullopt;
    if (!FlagsAndLengthFit(packet, kRootStart) || Get32(packet, 18) != kVectorRootData) return std::nullopt;
    if (!FlagsAndLengthFit(packet, kFramingStart) || Get32(packet, 40) != kVectorFramingData)
        return std::nullopt;
    if (!FlagsAndLengthFit(packet, kDmpStart) || static_cast<std::uint8_t>(packet[117]) != kVectorDmpSetProperty ||
        static_cast<std::uint8_t>(packet[118]) != kDmpAddressAndDataType || Get16(packet, 119) != 0 ||
        Get16(packet, 121) != 1)
        return std::nullopt;
    const int count = Get16(packet, 123);
    // The count includes the start code, so a full packet has 638 - 125 = 513 and a header-only
    // packet has 1.
    if (count < 1 || count != packet.size() - 125) return std::nullopt;
    SacnFrame f;
    std::copy(packet.begin() + 22, packet.begin() + 38, f.cid.begin());
    const QByteArray name = packet.mid(44, kNameBytes);
    // The name ends at the first NUL, or takes all 64 bytes when there is none.
    f.sourceName = QString::fromUtf8(name.left(name.indexOf('\0') < 0 ? kNameBytes : name.indexOf('\0')));
    f.priority = static_cast<std::uint8_t>(packet[108]);
    f.sequence = static_cast<std::uint8_t>(packet[111]);
    f.options = static_cast<std::uint8_t>(packet[112]);
    f.universe = Get16(packet, 113);
    if (f.universe < 1 || f.universe > kSacnMaxUniverse || f.priority > kSacnMaxPriority) return std::nullopt;
    f.startCode = static_cast<std::uint8_t>(packet[125]);
    // Everything after the start code; its length was already matched against count.
    f.levels = packet.mid(kHeaderSize);
    return f;
}

}  // namespace nv
