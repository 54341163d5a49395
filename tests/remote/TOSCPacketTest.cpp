/*
 * Tests TOSCPacket::Unpack on raw OSC datagrams. Every truncated or malformed datagram must give
 * nullptr. The first byte chooses between a message and a bundle. A packet can be read from an
 * offset and length with a given time tag. Each test then decodes the matched message and checks
 * its arguments, or checks that re-encoding it gives back the same bytes, including one round trip
 * through the QByteArray conversion helpers.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>

#include "OSCTestBytes.h"
#include "remote/osc/OSCQt.h"
#include "remote/osc/TOSCBundle.h"
#include "remote/osc/TOSCMessage.h"

namespace nv {
namespace {

using namespace std::string_view_literals;
using namespace std::string_literals;
using osctest::Bytes;
using osctest::Text;

// A bundle header with nothing after it: the "#bundle" tag with its NUL filling 8 bytes, then an
// 8-byte time tag. Unpack accepts it as an empty bundle.
const std::string kHeader = "#bundle\0\0\0\0\0\0\0\0\x01"s;

TEST(TOSCPacketTest, RejectsMalformedDatagrams) {
    // Each datagram breaks at a different step of parsing. Element sizes are big-endian 32-bit
    // counts, so "\0\0\0\x10" claims 16 bytes where only 8 follow, and a size of zero is refused
    // as well.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""s},
        {"address without NUL", "/abc"s},
        {"address without padding", "/abc\0"s},
        {"address cut inside the padding", "/nvsound\0\0"s},
        {"bundle without time tag", "#bundle\0"s},
        {"bundle cut inside the time tag", "#bundle\0\0\0\0\0"s},
        {"bundle tag cut short", "#bund"s},
        {"not a bundle tag", "#bundlX\0\0\0\0\0\0\0\0\x01"s},
        {"bundle ending inside a size", kHeader + "\0\0"s},
        {"element size past the end", kHeader + "\0\0\0\x10/a\0\0,\0\0\0"s},
        {"element size far past the end", kHeader + "\xff\xff\xff\xf8/a\0\0,\0\0\0"s},
        {"element of size 0", kHeader + "\0\0\0\0"s},
        {"element that is a cut message", kHeader + "\0\0\0\x02/a"s},
        {"good element, then a cut size", kHeader + "\0\0\0\x08/a\0\0,\0\0\0\0\0"s},
        {"element that is a broken bundle", kHeader + "\0\0\0\x08#bundle\0"s},
    };
    for (const auto& [name, datagram] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TOSCPacket::Unpack(Bytes(datagram)), nullptr);
    }
}

TEST(TOSCPacketTest, UnpacksAMessageOrABundleByTheFirstByte) {
    auto message = TOSCPacket::Unpack(Bytes("/a\0\0,\0\0\0"sv));
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->IsBundle());
    auto bundle = TOSCPacket::Unpack(Bytes(kHeader));
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->IsBundle());
}

TEST(TOSCPacketTest, UnpacksOnePacketAtAnOffset) {
    // Unpack(bytes, 4, 12, 7.0L) skips the 4 bytes of "junk" and reads exactly 12: the padded
    // address, the ",i" tag string and the 4-byte integer 5, leaving "tail" unread. The last
    // argument becomes the message's time tag.
    const auto bytes = Bytes("junk/a\0\0,i\0\0\0\0\0\x05tail"sv);
    auto packet = TOSCPacket::Unpack(bytes, 4, 12, 7.0L);
    ASSERT_TRUE(packet);
    auto* m = packet->MatchAddress("/a");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->TimeTag(), 7.0L);
    ASSERT_TRUE(m->Decode());
    EXPECT_EQ(m->GetArgumentAsInt(0), 5);
    EXPECT_EQ(Text(m->ToOSCBytes()), "/a\0\0,i\0\0\0\0\0\x05"sv);
    EXPECT_FALSE(TOSCPacket::Unpack(bytes, 4, bytes.size(), 0));  // runs past the end
    // An offset past the end is refused even with a zero length.
    EXPECT_FALSE(TOSCPacket::Unpack(bytes, bytes.size() + 1, 0, 0));
}

TEST(TOSCPacketTest, RoundTripsThroughQByteArray) {
    TOSCMessage m("/reply/version");
    m.AddString("1.0");
    const QByteArray datagram = ToQByteArray(m.ToOSCBytes());
    // The explicit length 24 keeps the embedded NULs: 16 bytes for the address padded to a
    // multiple of four, 4 for ",s" and 4 for "1.0" with its terminator.
    EXPECT_EQ(datagram, QByteArray("/reply/version\0\0,s\0\0"
                                   "1.0\0",
                                   24));
    auto packet = TOSCPacket::Unpack(OSCBytesOf(datagram));
    ASSERT_TRUE(packet);
    auto* received = packet->MatchAddress("/reply/version");
    ASSERT_TRUE(received);
    ASSERT_TRUE(received->Decode());
    EXPECT_EQ(received->GetArgumentAsString(0), "1.0");
}

TEST(TOSCPacketTest, ADecodedMessageEncodesToItsOwnBytes) {
    // Each datagram covers different type tags, including T and F, which carry no payload bytes,
    // so re-encoding must reproduce the padding and argument order exactly.
    const std::string_view datagrams[] = {
        "/n\0\0,sifb\0\0\0abc\0\0\0\0\x01\x3f\x80\0\0\0\0\0\x02xy\0\0"sv,
        "/n\0\0,TsF\0\0\0\0\0\0\0\0"sv,
        "/n\0\0,hdt\0\0\0\0"
        "\0\0\0\0\0\0\0\x01"
        "\x40\0\0\0\0\0\0\0"
        "\0\0\0\0\0\0\0\x02"sv,
        "/n\0\0,Scrm\0\0\0sym\0\0\0\0\x41\x01\x02\x03\x04\x05\x06\x07\x08"sv,
    };
    for (const std::string_view d : datagrams) {
        // Characters 4 to 9 are the type-tag string right after the padded "/n", so they name each
        // case in the failure trace.
        SCOPED_TRACE(std::string(d.substr(4, 6)));
        auto packet = TOSCPacket::Unpack(Bytes(d));
        ASSERT_TRUE(packet);
        auto* m = packet->MatchAddress("/n");
        ASSERT_TRUE(m);
        ASSERT_TRUE(m->Decode());
        EXPECT_EQ(Text(m->ToOSCBytes()), d);
    }
}

}  // namespace
}  // namespace nv
