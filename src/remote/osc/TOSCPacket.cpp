/*
 * Provides the unpacking entry points shared by messages and bundles and the view onto the
 * datagram copy both keep. Unpack copies the requested bytes once into an OSCBuffer, and
 * UnpackShared picks message or bundle by the first byte, handing the same buffer down so every
 * packet of one datagram refers to that single copy through its own offset and count.
 */
#include "remote/osc/TOSCPacket.h"

#include "remote/osc/TOSCBundle.h"
#include "remote/osc/TOSCMessage.h"

namespace nv {

TOSCPacket::TOSCPacket(OSCBuffer data, std::size_t offset, std::size_t count)
    : FData(std::move(data)), FOffset(offset), FCount(count) {}

std::span<const std::uint8_t> TOSCPacket::Bytes() const {
    // A built packet has no buffer and so no bytes.
    if (!FData) return {};
    return std::span<const std::uint8_t>(*FData).subspan(FOffset, FCount);
}

OSCBuffer TOSCPacket::CopyBuffer(std::span<const std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

std::unique_ptr<TOSCPacket> TOSCPacket::UnpackShared(const OSCBuffer& data, std::size_t offset,
                                                     std::size_t count, long double timeTag, int depth) {
    // An empty packet is refused before its first byte is read; count > size - offset avoids the
    // overflow offset + count could have.
    if (!data || offset > data->size() || count > data->size() - offset || count == 0) return nullptr;
    // `depth` is passed on only to bundles, since a message contains no packets.
    if ((*data)[offset] == '#') return TOSCBundle::UnpackShared(data, offset, count, timeTag, depth);
    return TOSCMessage::UnpackShared(data, offset, count, timeTag);
}

std::unique_ptr<TOSCPacket> TOSCPacket::Unpack(std::span<const std::uint8_t> datagram) {
    return Unpack(datagram, 0, datagram.size(), 0);
}

std::unique_ptr<TOSCPacket> TOSCPacket::Unpack(std::span<const std::uint8_t> bytes, std::size_t packetOffset,
                                               std::size_t count, long double timeTag) {
    if (packetOffset > bytes.size() || count > bytes.size() - packetOffset) return nullptr;
    // The copy begins at the requested offset, so the shared buffer is addressed from 0 and
    // nesting starts at depth 0.
    return UnpackShared(CopyBuffer(bytes.subspan(packetOffset, count)), 0, count, timeTag, 0);
}

}  // namespace nv
