/*
 * Checks the Art-Net byte layouts that BuildArtDmx and CreateArtPoll produce and what isArtPoll
 * and ArtPollReplyAddress accept. It then drives a TMArtnetDecoder over loopback UDP against a
 * FakeNode or a silent socket, covering node polling, its timeout, a taken bind port and target
 * addresses that are refused. Each decoder test builds a TestApplication and waits on socket
 * traffic with PumpUntil or PumpFor, because replies only arrive while the event loop runs.
 */
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "ScriptedOperator.h"
#include "TestEventLoop.h"
#include "dmx/ArtNetPackets.h"
#include "dmx/TMArtnetDecoder.h"

namespace nv {
namespace {

using test::PumpUntil;

// Each int is cut to one char, so values 0 to 255 become single bytes in the order given.
QByteArray Bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int v : b)
        out.append(static_cast<char>(v));
    return out;
}

TEST(ArtNetPackets, ArtDmxIsLaidOutByteForByte) {
    std::uint8_t data[513] = {};
    data[0] = 255;
    data[1] = 128;
    data[511] = 7;
    data[512] = 9;  // channel 513 is no part of Art-Net
    // With 513 channels the packet is still 530 bytes: an 18-byte header plus 512 levels, so
    // data[512] is dropped.
    const QByteArray p = BuildArtDmx(0, 0, data, 513);
    ASSERT_EQ(p.size(), 530);
    // The header is the Art-Net ID, then the opcode 0x5000 low byte first, version 14 high byte
    // first, sequence 0, physical 1, two address bytes of 0, and the length 0x0200 = 512 high byte
    // first.
    EXPECT_EQ(p.left(18), Bytes({'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 0, 1, 0, 0, 2, 0}));
    EXPECT_EQ(static_cast<std::uint8_t>(p[18]), 255);
    EXPECT_EQ(static_cast<std::uint8_t>(p[19]), 128);
    // Byte 529 is 18 + 511, channel 512, the last one carried.
    EXPECT_EQ(static_cast<std::uint8_t>(p[529]), 7);
    // Byte 14 takes the first argument as its high nibble and the low four bits of the second as
    // its low nibble: 18 & 15 = 2, so 3 * 16 + 2 = 50.
    EXPECT_EQ(static_cast<std::uint8_t>(BuildArtDmx(3, 18, data, 513)[14]), 3 * 16 + 2);
}

TEST(ArtNetPackets, PollAndReplies) {
    // An ArtPoll is 14 bytes: ID, opcode 0x2000 low byte first, version 14, then two zero bytes.
    EXPECT_EQ(CreateArtPoll(), Bytes({'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0, 0}));
    QByteArray reply = Bytes({'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x21, 192, 168, 1, 20});
    // Padding brings the reply to 239 bytes.
    reply.append(225, char(0));
    EXPECT_TRUE(isArtPoll(reply));
    EXPECT_EQ(ArtPollReplyAddress(reply), QStringLiteral("192.168.1.20"));
    EXPECT_FALSE(isArtPoll(CreateArtPoll()));
    // Twelve bytes end before the address, so no address is read.
    EXPECT_FALSE(ArtPollReplyAddress(reply.left(12)).has_value());
    QByteArray notArtNet = reply;
    notArtNet[0] = 'X';
    EXPECT_FALSE(isArtPoll(notArtNet));
}

// A node on loopback: answers every ArtPoll with replies that name the given addresses (more
// than one stands for several nodes hearing the same broadcast).
struct FakeNode {
    // Binds an ephemeral loopback port and records every datagram. Only an exact ArtPoll gets an
    // answer, and the answer is one reply per address.
    explicit FakeNode(QList<QByteArray> addresses) : addresses(std::move(addresses)) {
        socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                received.append(d.data());
                if (d.data() != CreateArtPoll()) continue;
                // A junk datagram goes out before the replies, so the decoder must skip data that
                // is not Art-Net without telling the operator.
                socket.writeDatagram(QByteArray("not art-net"), d.senderAddress(), d.senderPort());
                for (const QByteArray& a : this->addresses) {
                    QByteArray reply = Bytes({'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x21});
                    reply.append(a);
                    reply.append(225, char(0));
                    socket.writeDatagram(reply, d.senderAddress(), d.senderPort());
                }
            }
        });
    }
    QList<QByteArray> addresses;
    QUdpSocket socket;
    QList<QByteArray> received;
};

TEST(ArtNetDecoder, PollWithTwoNodesAnsweringListsBoth) {
    test::TestApplication app;
    test::ScriptedOperator op;
    FakeNode node({Bytes({10, 0, 0, 7}), Bytes({10, 0, 0, 8})});
    // Bind port 0 takes any free port; the destination port is the node's.
    TMArtnetDecoder decoder(op, 0, node.socket.localPort());
    ASSERT_TRUE(decoder.Bound());
    QStringList firstAnswer;
    bool done = false;
    decoder.PollForNodes(QHostAddress::LocalHost, 5000, [&](const QStringList& nodes) {
        firstAnswer = nodes;
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    // The callback fires on the first reply, so it names only the first node.
    EXPECT_EQ(firstAnswer, QStringList{QStringLiteral("10.0.0.7")});
    // The second reply still reaches the node list after the callback has run.
    ASSERT_TRUE(PumpUntil([&] { return decoder.Nodes().size() == 2; }));
    // A second poll hears the same nodes again; the list names each once.
    decoder.DoArtPoll(QHostAddress::LocalHost);
    test::PumpFor(100);
    EXPECT_EQ(decoder.Nodes(), (QStringList{QStringLiteral("10.0.0.7"), QStringLiteral("10.0.0.8")}));
    // The junk datagram produced no operator message.
    EXPECT_TRUE(op.messages().empty());
}

TEST(ArtNetDecoder, PollWithoutAnswerEndsAfterItsTime) {
    test::TestApplication app;
    test::ScriptedOperator op;
    QUdpSocket silent;
    silent.bind(QHostAddress::LocalHost, 0);
    // The destination socket never answers, so only the 100 ms poll time can end the poll.
    TMArtnetDecoder decoder(op, 0, silent.localPort());
    bool done = false;
    decoder.PollForNodes(QHostAddress::LocalHost, 100, [&](const QStringList& nodes) {
        EXPECT_TRUE(nodes.isEmpty());
        done = true;
    });
    // The longer pump limit leaves room for the timer to fire and report an empty list.
    EXPECT_TRUE(PumpUntil([&] { return done; }, 3000));
}

TEST(ArtNetDecoder, PortInUseIsToldAndFramesStillGoOut) {
    test::TestApplication app;
    test::ScriptedOperator op;
    QUdpSocket taken, receiver;
    // AnyIPv4 on the same port makes the decoder's bind fail.
    ASSERT_TRUE(taken.bind(QHostAddress::AnyIPv4, 0));
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    TMArtnetDecoder decoder(op, taken.localPort(), receiver.localPort());
    EXPECT_FALSE(decoder.Bound());
    ASSERT_EQ(op.titles(), QStringList{QStringLiteral("Could not start ArtNet")});
    EXPECT_EQ(op.messages()[0].text,
              QStringLiteral("The ArtNet port is already in use. You'll need to change it."));
    // Only channel 1 is 42; the other 511 levels are zero.
    std::uint8_t data[512] = {42};
    EXPECT_TRUE(decoder.SendArtDMX(QStringLiteral("127.0.0.1"), 0, 0, data, 512));
    // Sending still works even though the bind failed.
    ASSERT_TRUE(PumpUntil([&] { return receiver.hasPendingDatagrams(); }));
    EXPECT_EQ(receiver.receiveDatagram().data(), BuildArtDmx(0, 0, data, 512));
}

TEST(ArtNetDecoder, AddressesThatAreNoNodeSendNothing) {
    test::TestApplication app;
    test::ScriptedOperator op;
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    TMArtnetDecoder decoder(op, 0, receiver.localPort());
    std::uint8_t data[512] = {};
    // Only an IP address with its four parts is used; a name is never looked up.
    for (const char* bad : {"10.0.0", "", "lighting-node", "300.1.1.1", "127.0.0.1.5", "::1"})
        EXPECT_FALSE(decoder.SendArtDMX(QString::fromUtf8(bad), 0, 0, data, 512)) << bad;
    // This brief pump gives any stray datagram time to land before the check.
    test::PumpFor(50);
    EXPECT_FALSE(receiver.hasPendingDatagrams());
    EXPECT_TRUE(op.messages().empty());
}

}  // namespace
}  // namespace nv
