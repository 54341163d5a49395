// sACN (E1.31) data packets byte for byte, and the output's stream on loopback: the frames of DMX
// cues, the keep-alive of an unchanged universe, and the termination packets at close.
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "ScriptedOperator.h"
#include "TestEventLoop.h"
#include "dmx/DmxOutput.h"
#include "dmx/SacnOutput.h"
#include "dmx/SacnPackets.h"

namespace nv {
namespace {

using test::PumpUntil;

// Reads byte i as unsigned, so levels above 127 compare as 0 to 255.
std::uint8_t At(const QByteArray& p, int i) {
    return static_cast<std::uint8_t>(p[i]);
}
// Reads two bytes high first, as every multi-byte field of the packet is laid out.
int Be16(const QByteArray& p, int i) {
    return (At(p, i) << 8) | At(p, i + 1);
}

// Source used by every packet test: universe 258, priority 150 and a fixed CID parsed from text.
SacnSource Source() {
    SacnSource s;
    s.cid = *ParseSacnCid(QStringLiteral("5d2b7f4e-6a1c-4c3e-9f10-0123456789ab"));
    s.name = QStringLiteral("Norvane FOH");
    s.universe = 258;
    s.priority = 150;
    return s;
}

TEST(SacnPackets, DataPacketIsLaidOutByteForByte) {
    std::uint8_t data[513] = {};
    data[0] = 255;
    data[1] = 128;
    data[511] = 7;
    data[512] = 9;  // channel 513 is no part of a universe
    // The arguments after the source are sequence 42 and options 0. The packet is 126 header bytes
    // plus 512 levels = 638; data[512] is dropped.
    const QByteArray p = BuildSacnData(Source(), 42, 0, data, 513);
    ASSERT_EQ(p.size(), 638);
    // Root layer.
    EXPECT_EQ(Be16(p, 0), 0x0010);
    EXPECT_EQ(Be16(p, 2), 0x0000);
    EXPECT_EQ(p.mid(4, 12), QByteArray("ASC-E1.17\0\0\0", 12));
    // Each flags-and-length field is 0x7 in the top nibble and, in the low 12 bits, the byte count
    // from its own offset to the end: here 638 - 16 = 622.
    EXPECT_EQ(Be16(p, 16), 0x7000 | (638 - 16));
    EXPECT_EQ(p.mid(18, 4), QByteArray("\0\0\0\x04", 4));
    // The CID's 16 raw bytes keep the order of the hex digits in its text.
    EXPECT_EQ(p.mid(22, 16).toHex(), QByteArray("5d2b7f4e6a1c4c3e9f100123456789ab"));
    // Framing layer.
    EXPECT_EQ(Be16(p, 38), 0x7000 | (638 - 38));
    EXPECT_EQ(p.mid(40, 4), QByteArray("\0\0\0\x02", 4));
    // The source name field runs from byte 44 to 107 (64 bytes) and is padded with NUL.
    EXPECT_EQ(p.mid(44, 12), QByteArray("Norvane FOH\0", 12));
    EXPECT_EQ(p.mid(56, 52), QByteArray(52, '\0'));
    // After the name come priority, a two-byte sync address of 0, the sequence, the options byte
    // and the universe.
    EXPECT_EQ(At(p, 108), 150);
    EXPECT_EQ(Be16(p, 109), 0);
    EXPECT_EQ(At(p, 111), 42);
    EXPECT_EQ(At(p, 112), 0);
    EXPECT_EQ(Be16(p, 113), 258);
    // DMP layer.
    EXPECT_EQ(Be16(p, 115), 0x7000 | (638 - 115));
    EXPECT_EQ(At(p, 117), 0x02);
    EXPECT_EQ(At(p, 118), 0xA1);
    EXPECT_EQ(Be16(p, 119), 0);
    // The property count 513 is the start code plus 512 levels, with the start code 0 at byte 125.
    EXPECT_EQ(Be16(p, 121), 1);
    EXPECT_EQ(Be16(p, 123), 513);
    EXPECT_EQ(At(p, 125), 0);
    EXPECT_EQ(At(p, 126), 255);
    EXPECT_EQ(At(p, 127), 128);
    // Byte 637 is 126 + 511, channel 512.
    EXPECT_EQ(At(p, 637), 7);

    const auto f = ReadSacnData(p);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->sourceName, "Norvane FOH");
    EXPECT_EQ(f->universe, 258);
    EXPECT_EQ(f->priority, 150);
    EXPECT_EQ(f->sequence, 42);
    // Read back, the levels are the 512 channels without the start code.
    EXPECT_EQ(f->levels.size(), 512);
    EXPECT_EQ(SacnCidText(f->cid), "5d2b7f4e-6a1c-4c3e-9f10-0123456789ab");
}

TEST(SacnPackets, LongNamesAreCutOnWholeCharactersAndEndWithNul) {
    SacnSource s = Source();
    // 62 + 2 + 2 = 66 UTF-8 bytes, while the field holds at most 63 bytes of text before its NUL.
    // The first two-byte letter would end on byte 64, so it is dropped whole rather than split.
    s.name = QString(62, QLatin1Char('a')) + QString::fromUtf8("\xC3\xA9\xC3\xA9");  // 62 + two 2-byte letters
    // A packet with no levels at all, flagged as the stream's end.
    const QByteArray p = BuildSacnData(s, 0, kSacnStreamTerminated, nullptr, 0);
    EXPECT_EQ(p.mid(44, 64), QByteArray(62, 'a') + QByteArray(2, '\0'));
    EXPECT_EQ(At(p, 112), kSacnStreamTerminated);
    EXPECT_EQ(ReadSacnData(p)->sourceName, QString(62, QLatin1Char('a')));
}

TEST(SacnPackets, MulticastGroupsAndCids) {
    // The group is 239.255 followed by the universe as two bytes: 258 is 0x0102.
    EXPECT_EQ(SacnMulticastGroup(1), 0xEFFF0001u);
    EXPECT_EQ(SacnMulticastGroup(258), 0xEFFF0102u);
    EXPECT_EQ(SacnMulticastGroup(63999), 0xEFFFF9FFu);
    EXPECT_FALSE(ParseSacnCid(QStringLiteral("")));
    EXPECT_FALSE(ParseSacnCid(QStringLiteral("not-a-uuid")));
    EXPECT_FALSE(ParseSacnCid(QStringLiteral("00000000-0000-0000-0000-000000000000")));
    EXPECT_TRUE(ParseSacnCid(QStringLiteral("{5d2b7f4e-6a1c-4c3e-9f10-0123456789ab}")));
    const SacnCid a = NewSacnCid();
    const SacnCid b = NewSacnCid();
    EXPECT_NE(a, b);
    EXPECT_EQ(ParseSacnCid(SacnCidText(a)), a);
    // The high nibble of byte 6 is the UUID version, which is 4 for a random one.
    EXPECT_EQ(a[6] >> 4, 4);
}

TEST(SacnPackets, ReaderRefusesWhatIsNoDataPacket) {
    const QByteArray good = BuildSacnData(Source(), 1, 0, nullptr, 0);
    QByteArray wrongId = good;
    wrongId[4] = 'X';
    QByteArray wrongLength = good;
    wrongLength[17] = 0;
    QByteArray wrongVector = good;
    wrongVector[21] = 8;
    QByteArray universeZero = good;
    universeZero[113] = 0;
    universeZero[114] = 0;
    // The cases are empty, one byte short of the 126-byte header, one byte too long, a wrong ID, a
    // wrong root length, a wrong root vector and universe 0.
    for (const QByteArray& bad : {QByteArray(), good.left(125), good + "x", wrongId, wrongLength, wrongVector,
                                  universeZero})
        EXPECT_FALSE(ReadSacnData(bad));
    EXPECT_TRUE(ReadSacnData(good));
}

// A receiver of ours on loopback: every sACN datagram that reaches it, decoded.
struct Receiver {
    // Binds an ephemeral loopback port. Read expects every datagram that arrives to decode as
    // sACN.
    Receiver() { socket.bind(QHostAddress::LocalHost, 0); }
    std::vector<SacnFrame> frames;
    void Read() {
        while (socket.hasPendingDatagrams()) {
            const auto f = ReadSacnData(socket.receiveDatagram().data());
            EXPECT_TRUE(f);
            if (f) frames.push_back(*f);
        }
    }
    bool WaitFor(std::size_t n) {
        return PumpUntil([&] {
            Read();
            return frames.size() >= n;
        });
    }
    QUdpSocket socket;
};

TEST(SacnOutput, SendsKeepsAliveAndTerminatesWithSequenceNumbersRunningOn) {
    test::TestApplication app;
    Receiver rx;
    QUdpSocket socket;
    std::int64_t now = 1000;
    SacnSettings settings;
    settings.enabled = true;
    settings.source = Source();
    settings.unicast = QStringLiteral("127.0.0.1");
    settings.port = rx.socket.localPort();
    // Time comes from `now`, so the keep-alive is driven by hand rather than by the wall clock.
    SacnOutput out(socket, [&] { return now; }, settings);
    ASSERT_TRUE(out.Ready());

    // No frame has been sent yet, so a Tick has nothing to repeat.
    out.Tick();  // nothing sent yet: nothing to keep alive
    std::uint8_t data[513] = {};
    data[0] = 10;
    ASSERT_TRUE(out.Send(data, 513));
    // One millisecond short of the keep-alive time, a Tick sends nothing.
    now += SacnOutput::kKeepAliveMs - 1;
    out.Tick();  // sent just now
    now += 1;
    out.Tick();  // unchanged for the keep-alive time: sent again
    // The stream's end goes out as three frames (sequence 2 to 4) carrying the last levels, and
    // Send and Tick send nothing after it.
    out.Terminate();
    out.Send(data, 513);  // after the end nothing goes out any more
    out.Tick();
    ASSERT_TRUE(rx.WaitFor(5));
    test::PumpFor(50);
    rx.Read();
    ASSERT_EQ(rx.frames.size(), 5u);
    // Five frames: the Send, the keep-alive, then the three terminations, with sequence numbers 0
    // to 4 in order.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rx.frames[i].sequence, i);
        EXPECT_EQ(static_cast<std::uint8_t>(rx.frames[i].levels[0]), 10);
        EXPECT_EQ(rx.frames[i].options, i < 2 ? 0 : kSacnStreamTerminated);
    }
}

TEST(SacnOutput, NodeAddressThatIsNoIpv4AddressSendsNothing) {
    QUdpSocket socket;
    SacnSettings settings;
    settings.enabled = true;
    settings.unicast = QStringLiteral("lights.local");
    SacnOutput out(socket, [] { return 0; }, settings);
    // A host name is not read as an IPv4 address, so there is no destination.
    EXPECT_FALSE(out.Ready());
    std::uint8_t data[1] = {1};
    EXPECT_FALSE(out.Send(data, 1));
}

TEST(SacnOutput, MulticastGoesToTheUniversesGroup) {
    QUdpSocket socket;
    SacnSettings settings;
    settings.enabled = true;
    settings.source.universe = 7;
    SacnOutput out(socket, [] { return 0; }, settings);
    // With no unicast address the destination is the universe's multicast group: 239.255.0.7.
    EXPECT_EQ(out.Destination(), QHostAddress(QStringLiteral("239.255.0.7")));
}

// DMX cues run with sACN alone (no Art-Net, no USB): each item sends the universe, and the close
// sends the all-zero frame and then the stream's end.
TEST(SacnOutput, DmxCuesWithSacnAloneAndTheCloseBlacksOutAndTerminates) {
    test::TestApplication app;
    test::ScriptedOperator op;
    Receiver rx;
    DmxOutput dmx(op);
    // No Art-Net or USB output is chosen, so only sACN can make the output available.
    dmx.Open(false, QString());
    EXPECT_FALSE(dmx.Available());
    SacnSettings settings;
    settings.enabled = true;
    settings.source = Source();
    settings.unicast = QStringLiteral("127.0.0.1");
    settings.port = rx.socket.localPort();
    dmx.UseSacn(settings);
    EXPECT_TRUE(dmx.Available());
    ASSERT_TRUE(dmx.DmxCue(QStringLiteral("1@255, 3@9"), {}));
    // Frame 2 is after both items, so it holds channels 1 and 3.
    ASSERT_TRUE(rx.WaitFor(3));  // the stream's first frame, then one per item
    EXPECT_EQ(static_cast<std::uint8_t>(rx.frames[2].levels[0]), 255);
    EXPECT_EQ(static_cast<std::uint8_t>(rx.frames[2].levels[2]), 9);
    dmx.Blackout();
    // Blackout sends frame 3 with all levels zero and no flag; Close then sends three terminated
    // frames, which is 7 frames in all.
    dmx.Close();
    ASSERT_TRUE(rx.WaitFor(7));
    EXPECT_EQ(rx.frames[3].levels, QByteArray(512, '\0'));
    EXPECT_EQ(rx.frames[3].options, 0);
    for (int i = 4; i < 7; ++i) {
        EXPECT_EQ(rx.frames[i].options, kSacnStreamTerminated);
        EXPECT_EQ(rx.frames[i].levels, QByteArray(512, '\0'));
    }
    EXPECT_FALSE(dmx.Available());
    EXPECT_TRUE(op.messages().empty());
}

}  // namespace
}  // namespace nv
