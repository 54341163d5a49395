// The OSC link's sending side: messages and bundles as they arrive on a loopback socket, command
// replies, the OSC command cue, start-up and re-applied settings.
#include <memory>

#include "LinkTestSupport.h"
#include "ScriptedOperator.h"
#include "remote/link/OscLink.h"
#include "remote/osc/OSCQt.h"
#include "remote/osc/TOSCBundle.h"
#include "remote/osc/TOSCMessage.h"

namespace nv::test {
namespace {

using namespace std::literals;

// Keeps embedded NULs, which the expected OSC byte strings below are full of.
QByteArray Raw(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

class OscSendTest : public LinkTest {
  protected:
    // Both the OSC destination and the X32 destination point at the catcher, so every outgoing
    // datagram lands in catcher.received. The receiver is not started here; tests that need it
    // call Start.
    void SetUp() override {
        ASSERT_TRUE(catcher.Bound());
        settings.OSCListen = FreeUdpPort();
        settings.OSCHost = QStringLiteral("127.0.0.1");
        settings.OSCSend = catcher.Port();
        settings.X32Host = QStringLiteral("127.0.0.1");
        settings.X32Port = catcher.Port();
        link = std::make_unique<OscLink>(settings, op, [this](const QString& t) { texts << t; });
    }

    bool Caught(std::size_t n) {
        return PumpUntil([&] { return catcher.received.size() >= n; });
    }

    ScriptedOperator op;
    DatagramCatcher catcher;
    OscLinkSettings settings;
    std::unique_ptr<OscLink> link;
    QStringList texts;
};

TEST_F(OscSendTest, SingleMessageWithOneString) {
    link->SetOutgoing(QStringLiteral("/reply/ping"), QStringLiteral("pong"));
    ASSERT_TRUE(link->SendOSCMessage(QStringLiteral("127.0.0.1"), catcher.Port()));
    ASSERT_TRUE(Caught(1));
    // Traced: "/reply/ping" is 11 bytes plus a NUL, 12 in all. ",s" plus two NULs is 4. "pong"
    // takes 8, because a 4-byte string still needs a NUL and is then padded to the next multiple
    // of 4.
    EXPECT_EQ(catcher.received[0].data(), Raw("/reply/ping\0,s\0\0pong\0\0\0\0"sv));
}

TEST_F(OscSendTest, SemicolonTextTravelsInABundle) {
    link->SetOutgoing(QStringLiteral("/cue/fire"), QStringLiteral("12;13"));
    ASSERT_TRUE(link->SendOSCMessage(QStringLiteral("127.0.0.1"), catcher.Port()));
    ASSERT_TRUE(Caught(1));
    const QByteArray bytes = catcher.received[0].data();
    // The bundle header is "#bundle\0" followed by an 8-byte time tag of value 1, which OSC
    // defines as "immediately".
    EXPECT_TRUE(bytes.startsWith(Raw("#bundle\0\0\0\0\0\0\0\0\1"sv))) << "timed immediately";
    auto packet = TOSCPacket::Unpack(OSCBytesOf(bytes));
    ASSERT_TRUE(packet && packet->IsBundle());
    // The static_cast relies on IsBundle() having been asserted just above.
    const auto& inner = static_cast<TOSCBundle&>(*packet).Packets();
    ASSERT_EQ(inner.size(), 1u);
    auto* message = static_cast<TOSCMessage*>(inner[0].get());
    ASSERT_TRUE(message->Decode());
    EXPECT_EQ(message->Address(), "/cue/fire");
    EXPECT_EQ(message->TypeTags(), ",s");
    EXPECT_EQ(message->GetArgumentAsString(0), "12;13");
}

TEST_F(OscSendTest, CommandCueSplitsAtTheFirstBlank) {
    struct Case {
        QString command;
        QByteArray expected;
    };
    // Traced: "/light/go" is 9 bytes, padded to 12, and "5" becomes 4 bytes. "/say" needs four
    // NULs to reach 8, and "hello world" is 11 bytes plus one NUL. "/go" plus a NUL fills 4 bytes,
    // and the type tag "," alone fills 4 more.
    const Case cases[] = {
        {"/light/go 5", Raw("/light/go\0\0\0,s\0\0"
                            "5\0\0\0"sv)},
        {"/say hello world", Raw("/say\0\0\0\0,s\0\0hello world\0"sv)},
        // No blank: the whole text is the address, with no argument.
        {"/go", Raw("/go\0,\0\0\0"sv)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        catcher.received.clear();
        ASSERT_TRUE(link->OscCommandCue(c.command));
        ASSERT_TRUE(Caught(1));
        EXPECT_EQ(catcher.received[0].data(), c.expected);
    }
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(OscSendTest, EmptyCommandCueSendsNothing) {
    // An empty command returns false, sends nothing and raises no operator message.
    EXPECT_FALSE(link->OscCommandCue(QString()));
    PumpFor(50);
    EXPECT_TRUE(catcher.received.empty());
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(OscSendTest, HostNameIsLookedUp) {
    // "localhost" may resolve to either loopback address: catch both.
    DatagramCatcher v6(QHostAddress::LocalHostIPv6, catcher.Port());
    link->SetOutgoing(QStringLiteral("/x"), QStringLiteral("y"));
    ASSERT_TRUE(link->SendOSCMessage(QStringLiteral("localhost"), catcher.Port()));
    ASSERT_TRUE(PumpUntil([&] { return catcher.received.size() + v6.received.size() == 1; }));
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(OscSendTest, UnconnectableDestinationTellsTheOperator) {
    struct Case {
        QString host;
        int port;
    };
    // An empty host, port 0 and a port above 65535 each fail with the same single operator
    // message.
    const Case cases[] = {{"", 50550}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString() + ":" + std::to_string(c.port));
        op.Clear();
        link->SetOutgoing(QStringLiteral("/x"), QStringLiteral("y"));
        EXPECT_FALSE(link->SendOSCMessage(c.host, c.port));
        ASSERT_EQ(op.messages().size(), 1u);
        EXPECT_EQ(op.messages()[0].title, "No OSC connection");
        EXPECT_EQ(op.messages()[0].text, "Please check the Defaults for OSC address and Port.");
    }
}

TEST_F(OscSendTest, RepliesGoToTheLastSenderAndTheReplyTarget) {
    ASSERT_TRUE(link->Start());
    EXPECT_FALSE(link->SendToReplyPeer("/reply/ping pong")) << "no datagram has come yet";

    DatagramCatcher client;
    // This datagram makes the client the reply peer: the reply goes to the sender of the last
    // datagram received.
    client.Send(Raw("/nvsound\0\0\0\0,s\0\0ping\0\0\0\0"sv), link->ListenPort());
    ASSERT_TRUE(PumpUntil([&] { return texts == QStringList{"ping"}; }));
    ASSERT_TRUE(link->SendToReplyPeer("/reply/ping pong"));
    ASSERT_TRUE(PumpUntil([&] { return client.received.size() == 1; }));
    // SendToReplyPeer sends the text as raw bytes, not as an encoded OSC message.
    EXPECT_EQ(client.received[0].data(), "/reply/ping pong");
    EXPECT_EQ(client.received[0].senderPort(), link->ListenPort())
        << "the reply leaves from the port the peer used";

    // SendOscReply goes to the configured OSCHost and OSCSend, which is the catcher, not the
    // client, and is encoded as OSC.
    link->SendOscReply(QStringLiteral("/reply/ping"), QStringLiteral("pong"));
    ASSERT_TRUE(Caught(1));
    EXPECT_EQ(catcher.received[0].data(), Raw("/reply/ping\0,s\0\0pong\0\0\0\0"sv));
}

TEST_F(OscSendTest, PortInUseAtStartUp) {
    // Start must fail whether the other socket bound exclusively or allowed address sharing.
    const QAbstractSocket::BindMode modes[] = {
        QAbstractSocket::DefaultForPlatform,
        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint};
    for (const auto mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        QUdpSocket other;
        ASSERT_TRUE(other.bind(QHostAddress::LocalHost, 0, mode));
        OscLinkSettings s = settings;
        s.OSCListen = other.localPort();
        ScriptedOperator own;
        OscLink busy(s, own, [](const QString&) {});
        EXPECT_FALSE(busy.Start());
        EXPECT_FALSE(busy.Listening());
        ASSERT_EQ(own.messages().size(), 1u);
        EXPECT_EQ(own.messages()[0].title, "OSC Network problem");
        EXPECT_EQ(own.messages()[0].text,
                  QStringLiteral("The OSC receive port %1 is already in use.").arg(other.localPort()));
    }
}

TEST_F(OscSendTest, ReappliedSettingsMoveTheReceiver) {
    ASSERT_TRUE(link->Start());
    const quint16 oldPort = link->ListenPort();
    OscLinkSettings moved = settings;
    moved.OSCListen = FreeUdpPort();
    moved.OSCAddress = QStringLiteral("/show");
    ASSERT_TRUE(link->ApplySettings(moved));
    EXPECT_EQ(link->ListenPort(), moved.OSCListen);

    QUdpSocket reuse;
    // A DontShareAddress bind succeeds only if nothing still holds oldPort, so this proves
    // ApplySettings released it.
    EXPECT_TRUE(reuse.bind(QHostAddress::LocalHost, oldPort, QAbstractSocket::DontShareAddress))
        << "the old port is released";

    DatagramCatcher client;
    // "/show/stop" has no argument and yields "stop", showing the new base address took effect
    // together with the new port.
    client.Send(Raw("/show/stop\0\0,\0\0\0"sv), link->ListenPort());
    ASSERT_TRUE(PumpUntil([&] { return texts == QStringList{"stop"}; }));
    EXPECT_TRUE(op.messages().empty());
}

}  // namespace
}  // namespace nv::test
