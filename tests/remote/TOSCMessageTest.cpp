/*
 * Checks the OSC message codec against hand-written datagrams. Encoding pads the address, the type
 * tag string and each string or blob to four bytes, and writes numbers big-endian. A received
 * message is read in two steps: Unpack reads only the address, and Decode later parses the type
 * tags and arguments, returning false on truncated data and keeping no arguments. Adding an
 * argument to an undecoded message decodes it first. AddAsBytes turns text into a typed argument
 * or reports why it cannot, and MatchAddress marks a message until Unmatch.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "OSCTestBytes.h"
#include "remote/osc/TOSCMessage.h"

namespace nv {
namespace {

using namespace std::string_view_literals;
using namespace std::string_literals;
using osctest::Bytes;
using osctest::Text;

// "address|tags|arg|arg..." with each argument shown by its type letter.
std::string Describe(const TOSCMessage& m) {
    std::string out = m.Address() + "|" + m.TypeTags();
    // Arguments are counted apart from tags, because tags such as T, F, N and I, and unknown
    // letters, carry no data and take no argument index; the default case therefore leaves next
    // alone.
    std::size_t next = 0;
    // GetTypeTag counts tags without the leading comma, and it gives no value past the last tag,
    // which ends the loop.
    for (std::size_t i = 0; m.GetTypeTag(i); ++i) {
        const char tag = *m.GetTypeTag(i);
        switch (tag) {
            case 's':
            case 'S':
                out += "|" + m.GetArgumentAsString(next++);
                break;
            case 'i':
                out += "|" + std::to_string(m.GetArgumentAsInt(next++));
                break;
            case 'f': {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", m.GetArgumentAsFloat(next++));
                out += "|" + std::string(buf);
                break;
            }
            case 'b':
            case 'h':
            case 'd':
            case 't':
            case 'c':
            case 'r':
            // These types have no readable form here, so they are shown as the hex of their raw
            // argument bytes.
            case 'm': {
                out += "|";
                for (std::uint8_t b : m.GetArgument(next++)) {
                    char buf[4];
                    std::snprintf(buf, sizeof buf, "%02x", b);
                    out += buf;
                }
                break;
            }
            default:
                break;
        }
    }
    return out;
}

std::unique_ptr<TOSCMessage> UnpackMessage(std::string_view datagram) {
    const auto bytes = Bytes(datagram);
    return TOSCMessage::Unpack(bytes, 0, bytes.size(), 0);
}

// One encoding case: the arguments added to a fresh "/x" message, and the full datagram expected
// from it.
struct EncodeCase {
    const char* name;
    std::function<void(TOSCMessage&)> add;
    std::string_view bytes;
};

TEST(TOSCMessageTest, EncodesMessagesToTheseBytes) {
    const std::uint8_t blob[] = {1, 2, 3};
    // A string is cut at its first NUL and padded with one to four NULs, so "pong" takes eight
    // bytes and "go" takes four. A blob is its 32-bit size, then its bytes, then padding, so three
    // bytes take eight in all and an empty blob is only the size.
    const EncodeCase cases[] = {
        {"no arguments", [](TOSCMessage&) {}, "/x\0\0,\0\0\0"sv},
        {"string", [](TOSCMessage& m) { m.AddString("pong"); }, "/x\0\0,s\0\0pong\0\0\0\0"sv},
        {"short string", [](TOSCMessage& m) { m.AddString("go"); }, "/x\0\0,s\0\0go\0\0"sv},
        {"empty string", [](TOSCMessage& m) { m.AddString(""); }, "/x\0\0,s\0\0\0\0\0\0"sv},
        {"string with NUL", [](TOSCMessage& m) { m.AddString("ab\0cd"sv); }, "/x\0\0,s\0\0ab\0\0"sv},
        {"integer", [](TOSCMessage& m) { m.AddInteger(0x01020304); }, "/x\0\0,i\0\0\x01\x02\x03\x04"sv},
        {"negative integer", [](TOSCMessage& m) { m.AddInteger(-2); }, "/x\0\0,i\0\0\xff\xff\xff\xfe"sv},
        {"float", [](TOSCMessage& m) { m.AddFloat(1.0f); }, "/x\0\0,f\0\0\x3f\x80\0\0"sv},
        {"negative float", [](TOSCMessage& m) { m.AddFloat(-2.5f); }, "/x\0\0,f\0\0\xc0\x20\0\0"sv},
        {"blob", [&](TOSCMessage& m) { m.AddBlob(blob); }, "/x\0\0,b\0\0\0\0\0\x03\x01\x02\x03\0"sv},
        {"empty blob", [](TOSCMessage& m) { m.AddBlob({}); }, "/x\0\0,b\0\0\0\0\0\0"sv},
        {"three types",
         [](TOSCMessage& m) {
             m.AddInteger(7);
             m.AddString("abc");
             m.AddFloat(0.5f);
         },
         "/x\0\0,isf\0\0\0\0"
         "\0\0\0\x07"
         "abc\0"
         "\x3f\0\0\0"sv},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOSCMessage m("/x");
        c.add(m);
        EXPECT_EQ(Text(m.ToOSCBytes()), std::string(c.bytes));
    }
}

TEST(TOSCMessageTest, PadsAddressesOfFourCharactersWithFourNuls) {
    TOSCMessage m("/abc");
    const auto bytes = m.ToOSCBytes();
    // Four characters need a terminating NUL, which pushes the address to eight bytes; the four
    // bytes of "," padded bring the total to 12.
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(Text(bytes).substr(0, 8), "/abc\0\0\0\0"sv);
}

TEST(TOSCMessageTest, EncodesThePingReply) {
    TOSCMessage m("/reply/ping");
    m.AddString("pong");
    EXPECT_EQ(Text(m.ToOSCBytes()), "/reply/ping\0,s\0\0pong\0\0\0\0"sv);
    // The 24 bytes are 12 for "/reply/ping" and its NUL, 4 for ",s", and 8 for "pong".
    EXPECT_EQ(m.ToOSCBytes().size(), 24u);
}

TEST(TOSCMessageTest, BuiltArgumentsReadBack) {
    TOSCMessage m("/x");
    m.AddInteger(-123456);
    m.AddFloat(3.25f);
    m.AddString("text");
    EXPECT_EQ(m.TypeTags(), ",ifs");
    ASSERT_EQ(m.ArgumentCount(), 3u);
    EXPECT_EQ(m.GetArgumentAsInt(0), -123456);
    EXPECT_EQ(m.GetArgumentAsFloat(1), 3.25f);
    EXPECT_EQ(m.GetArgumentAsString(2), "text");
    // Type tag indexes skip the comma, so index 2 is the 's' of the third argument and index 3 is
    // past the end.
    EXPECT_EQ(m.GetTypeTag(2), 's');
    EXPECT_EQ(m.GetTypeTag(3), std::nullopt);
}

// One decoding case: the datagram, what Describe should print once it is decoded, and how many
// arguments carry data.
struct DecodeCase {
    const char* name;
    std::string_view datagram;
    std::string described;  // Describe() of the decoded message
    std::size_t argumentCount;
};

TEST(TOSCMessageTest, DecodesTheseDatagrams) {
    const DecodeCase cases[] = {
        {"string", "/nvsound\0\0\0\0,s\0\0play 3\0\0"sv, "/nvsound|,s|play 3", 1},
        {"integer", "/nvsound\0\0\0\0,i\0\0\0\0\0\x03"sv, "/nvsound|,i|3", 1},
        {"negative integer", "/n\0\0,i\0\0\x80\0\0\0"sv, "/n|,i|-2147483648", 1},
        {"float", "/n\0\0,f\0\0\x3f\xc0\0\0"sv, "/n|,f|1.5", 1},
        {"no arguments", "/nvsound/stopall\0\0\0\0,\0\0\0"sv, "/nvsound/stopall|,", 0},
        {"T carries nothing", "/n\0\0,T\0\0"sv, "/n|,T", 0},
        {"T F N I before a string", "/n\0\0,TFNIs\0\0ab\0\0"sv, "/n|,TFNIs|ab", 1},
        {"unknown letter consumes nothing", "/n\0\0,Xs\0ab\0\0"sv, "/n|,Xs|ab", 1},
        {"string of four characters", "/n\0\0,s\0\0stop\0\0\0\0"sv, "/n|,s|stop", 1},
        {"empty string", "/n\0\0,s\0\0\0\0\0\0"sv, "/n|,s|", 1},
        {"symbol", "/n\0\0,S\0\0go\0\0"sv, "/n|,S|go", 1},
        {"blob then string", "/n\0\0,bs\0\0\0\0\x05hello\0\0\0ok\0\0"sv, "/n|,bs|68656c6c6f|ok", 2},
        {"64-bit value then integer", "/n\0\0,hi\0\0\0\0\0\0\0\0\x01\0\0\0\x02"sv,
         "/n|,hi|0100000000000000|2", 2},
        {"no type tag string", "/nvsound/stop\0\0\0"sv, "/nvsound/stop|,", 0},
        {"data without type tags", "/stop\0\0\0abc\0"sv, "/stop|,", 0},
        {"bytes after the last argument", "/n\0\0,i\0\0\0\0\0\x01\0\0\0\0"sv, "/n|,i|1", 1},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = UnpackMessage(c.datagram);
        ASSERT_TRUE(m);
        // Unpacking alone decodes nothing, so no arguments are visible yet.
        EXPECT_FALSE(m->IsDecoded());
        EXPECT_EQ(m->ArgumentCount(), 0u);
        ASSERT_TRUE(m->Decode());
        EXPECT_TRUE(m->IsDecoded());
        EXPECT_EQ(Describe(*m), c.described);
        EXPECT_EQ(m->ArgumentCount(), c.argumentCount);
        // A message unpacked with this helper reports a time tag of 0.
        EXPECT_EQ(m->TimeTag(), 0);
    }
}

TEST(TOSCMessageTest, UnpackingReadsOnlyTheAddress) {
    // The argument data is broken, but unpacking does not look at it.
    auto m = UnpackMessage("/nvsound/play\0\0\0,s\0\0abc"sv);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Address(), "/nvsound/play");
    // "/nvsound/play" is 13 characters, padded with three NULs to 16 bytes, which is where the
    // type tags start.
    EXPECT_EQ(m->TypeTagOffset(), 16u);
    EXPECT_EQ(m->TypeTags(), ",");
    EXPECT_EQ(m->GetTypeTag(0), std::nullopt);
    // The "abc" string has no terminating NUL, so decoding fails and the message is still marked
    // as decoded.
    EXPECT_FALSE(m->Decode());
    EXPECT_TRUE(m->IsDecoded());
    EXPECT_EQ(m->ArgumentCount(), 0u);
    EXPECT_EQ(m->GetTypeTag(0), std::nullopt);
    EXPECT_FALSE(m->Decode());  // still refused the second time
}

TEST(TOSCMessageTest, DecodesOnlyOnce) {
    auto m = UnpackMessage("/n\0\0,i\0\0\0\0\0\x09"sv);
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->Decode());
    m->AddInteger(10);
    // The second Decode does not parse the datagram again: the added 10 stays and the 9 is not
    // read twice, which gives two arguments.
    ASSERT_TRUE(m->Decode());
    EXPECT_EQ(m->ArgumentCount(), 2u);
    EXPECT_EQ(m->TypeTags(), ",ii");
}

TEST(TOSCMessageTest, AddingToAReceivedMessageDecodesItFirst) {
    auto m = UnpackMessage("/n\0\0,s\0\0ab\0\0"sv);
    ASSERT_TRUE(m);
    m->AddInteger(1);
    // The received "ab" comes before the added integer, which shows the datagram was decoded
    // before the add.
    EXPECT_EQ(Describe(*m), "/n|,si|ab|1");
    EXPECT_EQ(Text(m->ToOSCBytes()), "/n\0\0,si\0ab\0\0\0\0\0\x01"sv);
}

TEST(TOSCMessageTest, ReportsDataThatEndsTooEarly) {
    const std::pair<const char*, std::string_view> cases[] = {
        {"type tags without NUL", "/n\0\0,ss"sv},
        {"type tags without padding", "/n\0\0,sss\0"sv},
        {"string without NUL", "/n\0\0,s\0\0abcd"sv},
        {"string without padding", "/n\0\0,s\0\0abcd\0"sv},
        {"string missing", "/n\0\0,s\0\0"sv},
        {"integer cut short", "/n\0\0,i\0\0\0\x01"sv},
        {"float missing", "/n\0\0,if\0\0\0\0\0\x01"sv},
        {"64-bit value cut short", "/n\0\0,h\0\0\0\0\0\x01"sv},
        {"blob size cut short", "/n\0\0,b\0\0\0\0"sv},
        {"blob size past the end",
         "/n\0\0,b\0\0\0\0\0\x10"
         "ab\0\0"sv},
        {"blob size far past the end", "/n\0\0,b\0\0\xff\xff\xff\xff"sv},
        {"blob without padding",
         "/n\0\0,b\0\0\0\0\0\x03"
         "abc"sv},
    };
    for (const auto& [name, datagram] : cases) {
        SCOPED_TRACE(name);
        auto m = UnpackMessage(datagram);
        ASSERT_TRUE(m);
        // Each case runs out of bytes before a tag string, string, number or blob ends, including
        // a blob size of 0xFFFFFFFF.
        EXPECT_FALSE(m->Decode());
        EXPECT_EQ(m->ArgumentCount(), 0u);
        // A failed decode keeps none of the arguments read before the failure, and the tags fall
        // back to ",".
        EXPECT_EQ(m->TypeTags(), ",");
    }
}

TEST(TOSCMessageTest, HugeTypeTagStringsStayWithinTheDatagram) {
    std::string datagram = "/n\0\0,"s;
    datagram += std::string(60000, 'T');
    // "/n\0\0," plus 60000 tags is 60005 bytes; 60005 % 4 is 1, so three NULs end the tag string
    // at 60008. This expression always adds one to four NULs.
    datagram += std::string(4 - datagram.size() % 4, '\0');
    auto m = UnpackMessage(datagram);
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->Decode());
    EXPECT_EQ(m->ArgumentCount(), 0u);
    EXPECT_EQ(m->GetTypeTag(59999), 'T');

    // 60000 integers announced, none present.
    std::string greedy = "/n\0\0,"s + std::string(60000, 'i');
    greedy += std::string(4 - greedy.size() % 4, '\0');
    // Only one 4-byte integer follows, but 60000 are announced, so decoding fails.
    m = UnpackMessage(greedy + "\0\0\0\x01"s);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->Decode());
}

TEST(TOSCMessageTest, ArgumentAccessPastTheEndThrows) {
    TOSCMessage m("/x");
    EXPECT_THROW(m.GetArgument(0), std::out_of_range);
    m.AddString("abc");
    m.AddInteger(1);
    EXPECT_THROW(m.GetArgumentAsInt(2), std::out_of_range);
    EXPECT_THROW(m.GetArgumentAsFloat(0), std::invalid_argument);  // 3 bytes are no 32-bit value
    EXPECT_EQ(m.GetArgumentAsInt(1), 1);
}

TEST(TOSCMessageTest, GetTypeTagHasNoTypeForAMessageWithoutArguments) {
    TOSCMessage m("/x");
    EXPECT_EQ(m.GetTypeTag(0), std::nullopt);
}

// One AddAsBytes case: the type letter, the text, the decimal separator given in
// OSCFormatSettings, the expected result, and the argument bytes written if the argument is added.
struct AddAsCase {
    char type;
    const char* text;
    char separator;
    TOSCAddResult result;
    std::string_view argumentBytes;  // on the wire, after the type tags
};

TEST(TOSCMessageTest, AddAsBytesConvertsOrReports) {
    // Integers accept surrounding spaces and one leading sign, but not overflow, fractions or
    // trailing text. Floats accept only the configured separator and reject values beyond float
    // range, infinity, NaN and hex. 's' keeps the text unchanged, and 'b' or an unknown letter
    // gives UnknownType.
    const AddAsCase cases[] = {
        {'i', "5", '.', TOSCAddResult::Added, "\0\0\0\x05"sv},
        {'i', " -1 ", '.', TOSCAddResult::Added, "\xff\xff\xff\xff"sv},
        {'i', "+2147483647", '.', TOSCAddResult::Added, "\x7f\xff\xff\xff"sv},
        {'i', "2147483648", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'i', "1.5", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'i', "", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'i', "12abc", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'i', "+-1", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'f', "0.75", '.', TOSCAddResult::Added, "\x3f\x40\0\0"sv},
        {'f', "-2.5", '.', TOSCAddResult::Added, "\xc0\x20\0\0"sv},
        {'f', "1e0", '.', TOSCAddResult::Added, "\x3f\x80\0\0"sv},
        {'f', ".5", '.', TOSCAddResult::Added, "\x3f\0\0\0"sv},
        {'f', "0,75", ',', TOSCAddResult::Added, "\x3f\x40\0\0"sv},
        {'f', "0.75", ',', TOSCAddResult::ConversionFailed, ""sv},
        {'f', "0,75", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'f', "1e39", '.', TOSCAddResult::ConversionFailed, ""sv},  // beyond a float
        {'f', "1e400", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'f', "inf", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'f', "nan", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'f', "0x10", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'f', "1e", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'f', "", '.', TOSCAddResult::ConversionFailed, ""sv},
        {'s', "5", '.', TOSCAddResult::Added, "5\0\0\0"sv},
        {'b', "5", '.', TOSCAddResult::UnknownType, ""sv},
        {'x', "5", '.', TOSCAddResult::UnknownType, ""sv},
    };
    for (const AddAsCase& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + " '" + c.text + "'");
        TOSCMessage m("/x");
        EXPECT_EQ(m.AddAsBytes(c.type, c.text, OSCFormatSettings{c.separator}), c.result);
        // When the argument is added, the tags are "," plus the letter and two NULs, four bytes in
        // all; on any other result the message must stay without arguments.
        const std::string expected = c.result == TOSCAddResult::Added
                                         ? "/x\0\0,"s + c.type + "\0\0"s + std::string(c.argumentBytes)
                                         : "/x\0\0,\0\0\0"s;
        EXPECT_EQ(Text(m.ToOSCBytes()), expected);
    }
}

TEST(TOSCMessageTest, MatchesOnceUntilUnmatched) {
    auto m = UnpackMessage("/nvsound/*\0\0,\0\0\0"sv);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->MatchAddress("/show/play"), nullptr);
    EXPECT_FALSE(m->Matched());
    EXPECT_EQ(m->MatchAddress("/nvsound/play"), m.get());
    EXPECT_TRUE(m->Matched());
    // Once the message is matched, even an address that fits the pattern gets nullptr.
    EXPECT_EQ(m->MatchAddress("/nvsound/play"), nullptr);
    EXPECT_EQ(m->MatchAddress("/nvsound/stop"), nullptr);
    m->Unmatch();
    EXPECT_FALSE(m->Matched());
    // Unmatch clears the mark, so the next address that fits matches again.
    EXPECT_EQ(m->MatchAddress("/nvsound/stop"), m.get());
}

}  // namespace
}  // namespace nv
