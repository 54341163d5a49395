/*
 * Tests DmxOutput against a loopback UDP socket that stands in for an Art-Net node. Each test
 * opens the output, fires text cues and reads back the frames the node receives. Channel 0 goes to
 * a clock hook, while other channels need an open output. The fixture points the Art-Net
 * destination at the node's port and the USB folder at an empty temporary directory.
 */
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "ScriptedOperator.h"
#include "TempDir.h"
#include "TestEventLoop.h"
#include "dmx/DmxOutput.h"

namespace nv {
namespace {

using test::PumpUntil;

struct DmxOutputFixture : ::testing::Test {
    DmxOutputFixture() {
        node.bind(QHostAddress::LocalHost, 0);
        // Port 0 lets the output bind any free port.
        config.artNetBindPort = 0;
        config.artNetDestinationPort = node.localPort();
        config.usbFolder = dir.path();
    }
    // The frames the node got, waiting a little for `count` of them.
    QList<QByteArray> Frames(int count) {
        QList<QByteArray> out;
        PumpUntil(
            [&] {
                while (node.hasPendingDatagrams())
                    out.append(node.receiveDatagram().data());
                return out.size() >= count;
            },
            2000);
        test::PumpFor(20);
        while (node.hasPendingDatagrams())
            out.append(node.receiveDatagram().data());
        return out;
    }
    // Channel c sits at byte 17 + c, because the 18-byte header puts channel 1 at byte 18.
    static int Channel(const QByteArray& frame, int c) { return static_cast<std::uint8_t>(frame[17 + c]); }

    test::TestApplication app;
    test::ScriptedOperator op;
    test::TempDir dir;
    QUdpSocket node;
    DmxOutputConfig config;
    std::vector<int> clock;
    // Records each channel-0 value the cue sends, in order.
    std::function<void(int)> clockHook = [this](int v) { clock.push_back(v); };
};

TEST_F(DmxOutputFixture, EveryItemSendsTheWholeUniverse) {
    DmxOutput dmx(op, config);
    dmx.Open(false, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(dmx.Available());
    EXPECT_TRUE(dmx.DmxCue(QStringLiteral("1@255, 2@128 , 10@0"), clockHook));
    // One frame per item, each carrying the whole universe as it stands after that item, so frame
    // 0 holds only channel 1.
    const auto frames = Frames(3);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(Channel(frames[0], 1), 255);
    EXPECT_EQ(Channel(frames[0], 2), 0);
    EXPECT_EQ(Channel(frames[2], 1), 255);
    EXPECT_EQ(Channel(frames[2], 2), 128);

    // 513 lies beyond Art-Net: the universe keeps it, the frame does not change.
    EXPECT_TRUE(dmx.DmxCue(QStringLiteral("513@9, 5@300"), clockHook));
    const auto more = Frames(2);
    ASSERT_EQ(more.size(), 2);
    // Channel 513 changes the universe but not the 512 channels sent, so its frame equals the
    // previous one.
    EXPECT_EQ(more[0], frames[2]);
    EXPECT_EQ(dmx.Universe()[512], 9);
    // The level 300 keeps its low 8 bits: 300 - 256 = 44.
    EXPECT_EQ(Channel(more[1], 5), 44);
    // None of these cues had a channel-0 item.
    EXPECT_TRUE(clock.empty());

    dmx.Blackout();
    const auto dark = Frames(1);
    ASSERT_EQ(dark.size(), 1);
    // Everything after the 18-byte header is zero.
    EXPECT_EQ(dark[0].mid(18), QByteArray(512, char(0)));
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(DmxOutputFixture, ChannelZeroDrivesTheClockWithoutAnyOutput) {
    DmxOutput dmx(op, config);
    dmx.Open(false, QString());  // no DMX output set up
    EXPECT_TRUE(dmx.DmxCue(QStringLiteral("0@255"), clockHook));
    EXPECT_TRUE(dmx.DmxCue(QStringLiteral("0@127,"), clockHook));
    EXPECT_EQ(clock, (std::vector<int>{255, 127}));
    EXPECT_TRUE(op.messages().empty());

    // A cue that sets DMX channels needs an output: it is refused whole.
    EXPECT_FALSE(dmx.DmxCue(QStringLiteral("0@0, 1@10"), clockHook));
    ASSERT_EQ(op.titles(), QStringList{QStringLiteral("DMX interface problem")});
    EXPECT_EQ(op.messages()[0].text, QStringLiteral("You have not yet selected a DMX output device.\r\n"
                                                    "Please go to Options > Set Defaults to do so."));
    EXPECT_EQ(clock.size(), 2u);
    EXPECT_EQ(dmx.Universe()[0], 0);
    // Frames(0) returns after its short pump, so any frame sent would show up here.
    EXPECT_TRUE(Frames(0).isEmpty());
}

TEST_F(DmxOutputFixture, NoUsbInterfaceLeavesDmxUnavailable) {
    DmxOutput dmx(op, config);
    // The USB folder is an empty temporary directory, so no interface is found.
    dmx.Open(true, QStringLiteral("DMX USB PRO"));
    EXPECT_FALSE(dmx.Available());
    EXPECT_EQ(op.titles(), (QStringList{QStringLiteral("DMX Interface missing"),
                                        QStringLiteral("USB DMX connection problem")}));
}

}  // namespace
}  // namespace nv
