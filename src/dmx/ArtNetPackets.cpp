/*
 * Builds Art-Net packets byte by byte into a QByteArray and reads the OpCode and node address back
 * from received ones; Header writes the 12 bytes every packet shares, which BuildArtDmx and
 * CreateArtPoll then extend.
 */
#include "dmx/ArtNetPackets.h"

#include <algorithm>

namespace nv {
namespace {

constexpr char kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', '\0'};
constexpr int kProtVer = 14;
constexpr int kDmxLength = 512;
constexpr int kHeader = 18;

// Twelve bytes: the 8-byte id with its closing zero, the OpCode low byte first, then the protocol
// version high byte first.
void Header(QByteArray& p, std::uint16_t op) {
    p.append(kId, 8);
    p.append(static_cast<char>(op & 0xFF));  // OpCode, low byte first
    p.append(static_cast<char>(op >> 8));
    p.append(char(0));  // ProtVerHi
    p.append(static_cast<char>(kProtVer));
}

bool HasId(const QByteArray& p) {
    // Ten bytes are needed so the OpCode at bytes 8 and 9 can be read once the id matches.
    return p.size() >= 10 && std::equal(kId, kId + 8, p.constData());
}

}  // namespace

QByteArray BuildArtDmx(int subnet, int universe, const std::uint8_t* data, int size) {
    QByteArray p;
    p.reserve(kArtDmxSize);
    Header(p, kOpDmx);
    p.append(char(0));  // Sequence: off
    p.append(char(1));  // Physical
    // Sub-net goes in the high nibble and universe in the low one; subnet 1 and universe 3 give
    // 0x13, and any higher bits are dropped.
    p.append(static_cast<char>(((subnet & 0x0F) << 4) | (universe & 0x0F)));
    p.append(char(0));  // Net
    p.append(static_cast<char>(kDmxLength >> 8));
    p.append(static_cast<char>(kDmxLength & 0xFF));
    const int n = std::clamp(size, 0, kDmxLength);
    p.append(reinterpret_cast<const char*>(data), n);
    // Pads to 530 bytes whatever `size` was: with 100 data bytes, 412 zeros follow.
    p.append(kHeader + kDmxLength - p.size(), char(0));
    return p;
}

QByteArray CreateArtPoll() {
    QByteArray p;
    p.reserve(kArtPollSize);
    Header(p, kOpPoll);
    p.append(char(0));  // TalkToMe
    p.append(char(0));  // Priority
    return p;
}

bool isArtPoll(const QByteArray& packet) {
    if (!HasId(packet)) return false;
    const auto lo = static_cast<std::uint8_t>(packet[8]);
    const auto hi = static_cast<std::uint8_t>(packet[9]);
    return (lo | (hi << 8)) == kOpPollReply;
}

std::optional<QString> ArtPollReplyAddress(const QByteArray& packet) {
    if (!isArtPoll(packet) || packet.size() < 14) return std::nullopt;
    const auto b = [&](int i) { return QString::number(static_cast<std::uint8_t>(packet[i])); };
    return b(10) + QLatin1Char('.') + b(11) + QLatin1Char('.') + b(12) + QLatin1Char('.') + b(13);
}

}  // namespace nv
