/*
 * Unpacks and packs OSC bundles. UnpackShared reads "#bundle" and the 64-bit time tag from a
 * window of a shared buffer, then splits the rest into size-prefixed elements. Each element goes
 * to TOSCPacket::UnpackShared with its absolute offset and depth + 1, so every nested packet
 * refers to the same buffer. One malformed element fails the whole bundle. MatchAddress and
 * Unmatch forward to the children in order, and ToOSCBytes writes the same layout back.
 */
#include "remote/osc/TOSCBundle.h"

#include "remote/osc/OSCWire.h"
#include "remote/osc/TOSCMessage.h"

namespace nv {
namespace {

constexpr std::string_view kBundleTag = "#bundle";

}  // namespace

TOSCBundle::TOSCBundle(std::uint64_t timeTag) : FTimeTag(timeTag) {}

void TOSCBundle::Add(std::unique_ptr<TOSCPacket> packet) {
    if (packet) FPackets.push_back(std::move(packet));
}

long double TOSCBundle::TimeTag() const {
    // The high 32 bits are whole seconds and the low 32 bits a fraction of 2^32, so
    // 0x0000000280000000 gives 2.5.
    return static_cast<long double>(FTimeTag >> 32) +
           static_cast<long double>(FTimeTag & 0xFFFFFFFFu) / 4294967296.0L;
}

std::unique_ptr<TOSCBundle> TOSCBundle::UnpackShared(const OSCBuffer& data, std::size_t offset,
                                                     std::size_t count, long double /*timeTag*/, int depth) {
    // The depth limit stops deep nesting before any reading. The bounds check subtracts so offset
    // + count cannot overflow.
    if (depth >= kMaxDepth || !data || offset > data->size() || count > data->size() - offset) return nullptr;
    OSCReader reader(std::span<const std::uint8_t>(*data).subspan(offset, count));
    std::string_view tag;
    std::uint64_t timeTag = 0;
    if (!reader.ReadString(tag) || tag != kBundleTag || !reader.ReadWord64(timeTag)) return nullptr;

    auto bundle = std::make_unique<TOSCBundle>(timeTag);
    bundle->FData = data;
    bundle->FOffset = offset;
    bundle->FCount = count;
    const long double seconds = bundle->TimeTag();
    while (!reader.AtEnd()) {
        std::uint32_t size = 0;
        if (!reader.ReadWord32(size)) return nullptr;
        // elementOffset is absolute in the shared buffer: this bundle's offset plus the reader
        // position just after the size word.
        const std::size_t elementOffset = offset + reader.Position();
        std::span<const std::uint8_t> element;
        if (!reader.ReadBytes(size, element)) return nullptr;
        // Children receive this bundle's own time tag in seconds, not the enclosing one.
        auto packet = TOSCPacket::UnpackShared(data, elementOffset, size, seconds, depth + 1);
        if (!packet) return nullptr;
        bundle->FPackets.push_back(std::move(packet));
    }
    return bundle;
}

std::unique_ptr<TOSCBundle> TOSCBundle::Unpack(std::span<const std::uint8_t> bytes, std::size_t packetOffset,
                                               std::size_t count, long double timeTag) {
    if (packetOffset > bytes.size() || count > bytes.size() - packetOffset) return nullptr;
    // The window is handed to UnpackShared as a buffer of its own, starting at offset 0 with depth
    // 0.
    return UnpackShared(CopyBuffer(bytes.subspan(packetOffset, count)), 0, count, timeTag, 0);
}

// The search goes depth-first in packet order and returns the first matching message.
TOSCMessage* TOSCBundle::MatchAddress(std::string_view address) {
    for (const auto& packet : FPackets)
        if (TOSCMessage* match = packet->MatchAddress(address)) return match;
    return nullptr;
}

void TOSCBundle::Unmatch() {
    for (const auto& packet : FPackets)
        packet->Unmatch();
}

std::vector<std::uint8_t> TOSCBundle::ToOSCBytes() const {
    std::vector<std::uint8_t> out;
    AppendOSCString(out, kBundleTag);
    AppendWord64(out, FTimeTag);
    for (const auto& packet : FPackets) {
        const std::vector<std::uint8_t> bytes = packet->ToOSCBytes();
        // Each element is written with its 32-bit big-endian size in front, the form UnpackShared
        // reads.
        AppendWord32(out, static_cast<std::uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace nv
