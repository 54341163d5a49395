/*
 * Checks how OSC bundles encode and unpack, against bytes written out by hand: a bundle is the
 * "#bundle" header, an 8-byte time tag, then elements that each start with a 32-bit size. Unpacked
 * messages take the time tag of the innermost bundle that holds them. MatchAddress hands out each
 * element whose address pattern fits at most once, until Unmatch clears the marks through the
 * whole tree. Unpacking refuses nesting deeper than kMaxDepth.
 */
#include <gtest/gtest.h>

#include <string>

#include "OSCTestBytes.h"
#include "remote/osc/TOSCBundle.h"
#include "remote/osc/TOSCMessage.h"

namespace nv {
namespace {

using namespace std::string_view_literals;
using namespace std::string_literals;
using osctest::Bytes;
using osctest::Text;

std::unique_ptr<TOSCPacket> Unpack(std::string_view datagram) {
    return TOSCPacket::Unpack(Bytes(datagram));
}

// A bundle element: the 32-bit size, then the bytes.
std::string Element(std::string_view packet) {
    std::string out;
    // Shifts of 24, 16, 8 and 0 write the size big-endian, most significant byte first, so a
    // 12-byte packet gets the prefix 00 00 00 0C.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((packet.size() >> shift) & 0xFF);
    return out + std::string(packet);
}

// Sixteen bytes in all: "#bundle" and its NUL fill eight, and the time tag fills the other eight.
const std::string kHeader = "#bundle\0\0\0\0\0\0\0\0\x01"s;  // time tag "immediately"

TEST(TOSCBundleTest, EncodesABundleHoldingOneMessage) {
    TOSCBundle bundle;
    auto message = std::make_unique<TOSCMessage>("/cue/fire");
    message->AddString("12;13");
    bundle.Add(std::move(message));
    // The element size 0x18 is the message's 24 bytes: 12 for "/cue/fire" padded to a multiple of
    // four, 4 for ",s" padded, and 8 for "12;13" padded.
    EXPECT_EQ(Text(bundle.ToOSCBytes()),
              "#bundle\0"
              "\0\0\0\0\0\0\0\x01"
              "\0\0\0\x18"
              "/cue/fire\0\0\0"
              ",s\0\0"
              "12;13\0\0\0"sv);
}

TEST(TOSCBundleTest, EncodesAnEmptyBundleAndNestedBundles) {
    TOSCBundle empty;
    EXPECT_EQ(Text(empty.ToOSCBytes()), kHeader);

    TOSCBundle outer;
    auto inner = std::make_unique<TOSCBundle>(0x0000000500000000ull);
    inner->Add(std::make_unique<TOSCMessage>("/a"));
    outer.Add(std::move(inner));
    // The null element adds nothing to the encoding, as the expected bytes show.
    outer.Add(nullptr);
    // The inner bundle is 28 bytes (0x1c): its 16-byte header with 5 in the upper half of the time
    // tag, plus a 4-byte size and the 8 bytes of "/a" with an empty type tag string.
    EXPECT_EQ(Text(outer.ToOSCBytes()),
              kHeader + "\0\0\0\x1c"s + "#bundle\0\0\0\0\x05\0\0\0\0"s + "\0\0\0\x08/a\0\0,\0\0\0"s);
}

TEST(TOSCBundleTest, UnpacksElementsWithTheBundlesTimeTag) {
    const std::string datagram = "#bundle\0\0\0\0\x02\x80\0\0\0"s + Element("/a\0\0,i\0\0\0\0\0\x07"sv) +
                                 Element("/b\0\0,s\0\0hi\0\0"sv);
    auto packet = Unpack(datagram);
    ASSERT_TRUE(packet);
    ASSERT_TRUE(packet->IsBundle());
    auto& bundle = static_cast<TOSCBundle&>(*packet);
    EXPECT_EQ(bundle.RawTimeTag(), 0x0000000280000000ull);
    // The upper 32 bits are whole seconds (2), and the lower 32 bits are a fraction of 2^32, so
    // 0x80000000 adds 0.5.
    EXPECT_EQ(bundle.TimeTag(), 2.5L);
    ASSERT_EQ(bundle.Packets().size(), 2u);
    auto& a = static_cast<TOSCMessage&>(*bundle.Packets()[0]);
    auto& b = static_cast<TOSCMessage&>(*bundle.Packets()[1]);
    EXPECT_EQ(a.Address(), "/a");
    EXPECT_EQ(b.Address(), "/b");
    EXPECT_EQ(a.TimeTag(), 2.5L);
    EXPECT_EQ(b.TimeTag(), 2.5L);
    // Arguments are readable only after Decode, because unpacking leaves them undecoded.
    ASSERT_TRUE(a.Decode());
    ASSERT_TRUE(b.Decode());
    EXPECT_EQ(a.GetArgumentAsInt(0), 7);
    EXPECT_EQ(b.GetArgumentAsString(0), "hi");
    // Decoded or not, the bundle encodes back to what was received.
    EXPECT_EQ(Text(bundle.ToOSCBytes()), datagram);
}

TEST(TOSCBundleTest, MessagesTakeTheInnermostTimeTag) {
    const std::string inner = "#bundle\0\0\0\0\x03\0\0\0\0"s + Element("/in\0,\0\0\0"sv);
    const std::string datagram =
        "#bundle\0\0\0\0\x01\0\0\0\0"s + Element(inner) + Element("/out\0\0\0\0,\0\0\0"sv);
    auto packet = Unpack(datagram);
    ASSERT_TRUE(packet);
    TOSCMessage* in = packet->MatchAddress("/in");
    TOSCMessage* out = packet->MatchAddress("/out");
    ASSERT_TRUE(in);
    ASSERT_TRUE(out);
    // /in sits inside the bundle stamped 3 seconds, and /out sits only in the outer bundle stamped
    // 1 second.
    EXPECT_EQ(in->TimeTag(), 3.0L);
    EXPECT_EQ(out->TimeTag(), 1.0L);
}

TEST(TOSCBundleTest, ReturnsTheFirstMatchThatIsNotYetMatched) {
    const std::string datagram = kHeader + Element("/x/go\0\0\0,\0\0\0"sv) +
                                 Element("/x/{go,stop}\0\0\0\0,\0\0\0"sv) + Element("/x/*\0\0\0\0,\0\0\0"sv);
    auto packet = Unpack(datagram);
    ASSERT_TRUE(packet);
    auto& bundle = static_cast<TOSCBundle&>(*packet);
    const TOSCPacket* first = bundle.Packets()[0].get();
    const TOSCPacket* second = bundle.Packets()[1].get();
    const TOSCPacket* third = bundle.Packets()[2].get();

    // Element addresses are patterns tested against the given address, and the plain "/x/go" does
    // not fit "/x/stop".
    EXPECT_EQ(bundle.MatchAddress("/x/stop"), second);  // only the second and third match
    EXPECT_EQ(bundle.MatchAddress("/x/stop"), third);
    EXPECT_EQ(bundle.MatchAddress("/x/stop"), nullptr);
    EXPECT_EQ(bundle.MatchAddress("/x/go"), first);
    // Every element that fits "/x/go" is already marked, so nothing is left.
    EXPECT_EQ(bundle.MatchAddress("/x/go"), nullptr);
    bundle.Unmatch();
    EXPECT_EQ(bundle.MatchAddress("/x/go"), first);
    // After Unmatch the marks are gone, so the search starts again from the first element.
    EXPECT_EQ(bundle.MatchAddress("/x/go"), second);
}

TEST(TOSCBundleTest, UnmatchReachesNestedBundles) {
    const std::string inner = kHeader + Element("/a\0\0,\0\0\0"sv);
    auto packet = Unpack(kHeader + Element(inner));
    ASSERT_TRUE(packet);
    TOSCMessage* a = packet->MatchAddress("/a");
    ASSERT_TRUE(a);
    EXPECT_EQ(packet->MatchAddress("/a"), nullptr);
    packet->Unmatch();
    EXPECT_EQ(packet->MatchAddress("/a"), a);
}

TEST(TOSCBundleTest, AnEmptyBundleHoldsNothing) {
    auto packet = Unpack(kHeader);
    ASSERT_TRUE(packet);
    EXPECT_TRUE(static_cast<TOSCBundle&>(*packet).Packets().empty());
    EXPECT_EQ(packet->MatchAddress("/a"), nullptr);
}

std::string Nested(int depth) {
    std::string packet = "/a\0\0,\0\0\0"s;
    for (int i = 0; i < depth; ++i)
        packet = kHeader + Element(packet);
    return packet;
}

TEST(TOSCBundleTest, CapsTheNestingDepth) {
    auto deepest = Unpack(Nested(TOSCBundle::kMaxDepth));
    ASSERT_TRUE(deepest);
    EXPECT_TRUE(deepest->MatchAddress("/a"));
    // One bundle more than kMaxDepth makes the whole datagram fail to unpack, and so does a depth
    // far past the cap.
    EXPECT_FALSE(Unpack(Nested(TOSCBundle::kMaxDepth + 1)));
    EXPECT_FALSE(Unpack(Nested(3000)));
}

}  // namespace
}  // namespace nv
