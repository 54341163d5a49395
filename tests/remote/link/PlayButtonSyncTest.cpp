// Play-button sync between two instances in one process, over TCP and UDP on loopback.
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "LinkTestSupport.h"
#include "ScriptedOperator.h"
#include "TempDir.h"
#include "cuelist/Settings.h"
#include "remote/link/OscLink.h"
#include "remote/link/PlayButtonSync.h"

namespace nv::test {
namespace {

// Title of the sync's operator messages about the TCP link, both when it becomes active and when
// no remote is available.
const QString kTitle = QStringLiteral("Remote Sync Connection");

// One machine: its own settings file, operator, OSC link and sync.
struct Machine {
    // Settings use a file in this machine's own temp directory, so the two machines never share
    // settings. The port is written before Start because Start reads SyncPort, and the OSC link is
    // built first because the sync holds a reference to it. Both callbacks capture this and append
    // to this machine's lists.
    explicit Machine(quint16 syncPort, OscLinkSettings oscSettings = {}) : settings(dir.file("norvane.ini")) {
        settings.WriteString(SettingKey::SyncPort, QString::number(syncPort));
        osc = std::make_unique<OscLink>(oscSettings, op, [this](const QString& t) { oscTexts << t; });
        sync = std::make_unique<PlayButtonSync>(*osc, settings, op, [this](const QString& t) { lines << t; });
        sync->Start();  // nothing chosen yet; reads SyncPort
    }

    // Members are built in this order and destroyed in reverse, so the directory exists before
    // Settings opens its file, and the sync goes before the OSC link and settings it refers to.
    TempDir dir;
    Settings settings;
    ScriptedOperator op;
    std::unique_ptr<OscLink> osc;
    std::unique_ptr<PlayButtonSync> sync;
    // Lines the sync hands on, each with its line end, as "play\r\n". On a receiver these are the
    // sender's commands; on a sender, whatever its peer writes.
    QStringList lines;
    // Texts the OSC link hands on; the UDP tests compare them with the expected commands.
    QStringList oscTexts;
};

// Two machines on one free TCP port: main listens on it once it chooses to send, and second
// connects to it on 127.0.0.1.
class PlayButtonSyncTest : public LinkTest {
  protected:
    void SetUp() override {
        port = FreeTcpPort();
        main = std::make_unique<Machine>(port);
        second = std::make_unique<Machine>(port);
    }
    void TearDown() override {
        second.reset();
        main.reset();
    }

    // The main machine sends by TCP, the second one connects to it.
    void Link() {
        // Sending by TCP listens at once, before any receiver exists.
        main->sync->Choose(SyncChoice::SendTcp);
        ASSERT_TRUE(main->sync->Listening());
        // The answer is queued before Choose because choosing ReceiveTcp asks the operator for the
        // main computer's address at once.
        second->op.AnswerText(QStringLiteral("127.0.0.1"));
        second->sync->Choose(SyncChoice::ReceiveTcp);
        // Both ends must report the link: the sender on accepting, the receiver on connecting.
        ASSERT_TRUE(PumpUntil([&] { return second->sync->Connected() && main->sync->Connected(); }));
        // The "active" message comes after the connection, so it needs its own wait.
        ASSERT_TRUE(PumpUntil([&] { return !second->op.messages().empty(); }));
    }

    quint16 port = 0;
    std::unique_ptr<Machine> main;
    std::unique_ptr<Machine> second;
};

TEST_F(PlayButtonSyncTest, PlayTravelsOverTcp) {
    Link();
    // Linking leaves the receiver exactly one information message and the one address question it
    // answered.
    ASSERT_EQ(second->op.messages().size(), 1u);
    EXPECT_EQ(second->op.messages()[0].title, kTitle);
    EXPECT_EQ(second->op.messages()[0].text, "Connection to a remote Norvane is active.");
    EXPECT_EQ(second->op.messages()[0].kind, MsgKind::Information);
    ASSERT_EQ(second->op.questions().size(), 1u);
    EXPECT_EQ(second->op.questions()[0].title, "Synced Norvane");
    EXPECT_EQ(second->op.questions()[0].prompt, "Please enter the IP address of the Main computer:");

    // Once linked, both ends show the same panel and a checked menu entry.
    for (Machine* m : {main.get(), second.get()}) {
        EXPECT_TRUE(m->sync->Status().Visible());
        EXPECT_EQ(m->sync->Status().Text(), "Sync OK");
        EXPECT_EQ(m->sync->Status().Color(), 0x00FF00u);
        EXPECT_TRUE(m->sync->MenuChecked());
    }
    EXPECT_EQ(main->sync->Choice(), SyncChoice::SendTcp);
    EXPECT_EQ(second->sync->Choice(), SyncChoice::ReceiveTcp);

    // Each command arrives as its own line with "\r\n" added, in the order sent.
    main->sync->Send(QStringLiteral("play"));
    main->sync->Send(QStringLiteral("goto 5"));
    ASSERT_TRUE(PumpUntil([&] { return second->lines.size() == 2; }));
    EXPECT_EQ(second->lines, (QStringList{"play\r\n", "goto 5\r\n"}));

    // A receiving machine sends nothing back.
    second->sync->Send(QStringLiteral("stop"));
    // Gives anything that had been sent 100 ms to arrive before the main machine is checked.
    PumpFor(100);
    EXPECT_TRUE(main->lines.isEmpty());
    EXPECT_TRUE(main->op.messages().empty());
}

TEST_F(PlayButtonSyncTest, ChoicesAreWrittenToTheSettings) {
    Link();
    // SendTcp writes SendPlay on and SyncUDP and GetPlay off; ReceiveTcp writes GetPlay on and
    // stores the answered address in SyncIP.
    EXPECT_TRUE(main->settings.ReadBool(SettingKey::SendPlay));
    EXPECT_FALSE(main->settings.ReadBool(SettingKey::SyncUDP));
    EXPECT_FALSE(main->settings.ReadBool(SettingKey::GetPlay));
    EXPECT_FALSE(second->settings.ReadBool(SettingKey::SendPlay));
    EXPECT_FALSE(second->settings.ReadBool(SettingKey::SyncUDP));
    EXPECT_TRUE(second->settings.ReadBool(SettingKey::GetPlay));
    EXPECT_EQ(second->settings.ReadString(SettingKey::SyncIP), "127.0.0.1");

    // Choosing DontSend closes the listener, hides the panel, unchecks the menu and clears both
    // flags within this call, with no pumping.
    main->sync->Choose(SyncChoice::DontSend);
    EXPECT_FALSE(main->sync->Listening());
    EXPECT_FALSE(main->sync->Status().Visible());
    EXPECT_FALSE(main->sync->MenuChecked());
    EXPECT_FALSE(main->settings.ReadBool(SettingKey::SendPlay));
    EXPECT_FALSE(main->settings.ReadBool(SettingKey::GetPlay));
    // The receiver sees the link go, without a message.
    ASSERT_TRUE(PumpUntil([&] { return second->sync->Status().Text() == "No Sync"; }));
    // Losing the link only changes the panel, which stays visible because the receiver still wants
    // a link; the message count stays at Link's one.
    EXPECT_EQ(second->sync->Status().Color(), 0xFF0000u);
    EXPECT_TRUE(second->sync->Status().Visible());
    EXPECT_EQ(second->op.messages().size(), 1u);

    // Written again at shutdown, whatever the file says by then.
    second->settings.WriteBool(SettingKey::GetPlay, false);
    // Shutdown writes GetPlay from the current choice, still ReceiveTcp, over the false written
    // just before.
    second->sync->Shutdown();
    EXPECT_TRUE(second->settings.ReadBool(SettingKey::GetPlay));
    // Shutdown leaves the panel as it was.
    EXPECT_EQ(second->sync->Status().Text(), "No Sync");
}

TEST_F(PlayButtonSyncTest, AnswerMustBeLongerThanSevenCharacters) {
    // Cancel, exactly seven characters, the same seven padded with spaces, and empty. The padded
    // one is 11 characters yet refused, so its length is judged after the spaces are cut.
    const std::optional<QString> answers[] = {std::nullopt, QStringLiteral("1.2.3.4"),
                                              QStringLiteral("  1.2.3.4  "), QString()};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.value_or(QStringLiteral("<cancel>")).toStdString());
        second->op.AnswerText(answer);
        // Each refusal leaves the machine as if nothing had been chosen: no panel, no GetPlay, no
        // address.
        second->sync->Choose(SyncChoice::ReceiveTcp);
        EXPECT_EQ(second->sync->Choice(), SyncChoice::DontSend);
        EXPECT_FALSE(second->sync->Status().Visible());
        EXPECT_FALSE(second->settings.ReadBool(SettingKey::GetPlay));
        EXPECT_EQ(second->settings.ReadString(SettingKey::SyncIP), "");
    }
    // Gives any late message time to show up.
    PumpFor(50);
    EXPECT_TRUE(second->op.messages().empty());
    // Refusals post no message; each of the four Choose calls asked one question.
    EXPECT_EQ(second->op.questions().size(), 4u);
}

TEST_F(PlayButtonSyncTest, RefusedConnectionStillSavesTheChoice) {
    second->op.AnswerText(QStringLiteral("127.0.0.1"));
    // Nobody listens because main never chose to send.
    second->sync->Choose(SyncChoice::ReceiveTcp);  // nobody listens on the port
    ASSERT_TRUE(PumpUntil([&] { return !second->op.messages().empty(); }));
    EXPECT_EQ(second->op.messages()[0].title, kTitle);
    // The refusal is reported, yet the choice and address are kept, so the panel shows "No Sync"
    // instead of hiding.
    EXPECT_EQ(second->op.messages()[0].text, "No remote Norvane is available.");
    EXPECT_FALSE(second->sync->Connected());
    EXPECT_TRUE(second->sync->Status().Visible());
    EXPECT_EQ(second->sync->Status().Text(), "No Sync");
    EXPECT_TRUE(second->settings.ReadBool(SettingKey::GetPlay));
    EXPECT_EQ(second->settings.ReadString(SettingKey::SyncIP), "127.0.0.1");
}

TEST_F(PlayButtonSyncTest, FailureNumbers) {
    // Socket errors become the numbers shown at the end of failure messages.
    EXPECT_EQ(SyncConnectErrorNumber(QAbstractSocket::ConnectionRefusedError), 10061);
    EXPECT_EQ(SyncConnectErrorNumber(QAbstractSocket::HostNotFoundError), 11001);
    EXPECT_EQ(SyncConnectErrorNumber(QAbstractSocket::SocketTimeoutError), 10060);

    // An unusable port fails before any packet leaves.
    second->settings.WriteString(SettingKey::SyncPort, QStringLiteral("none"));
    second->sync->Start();
    second->op.AnswerText(QStringLiteral("127.0.0.1"));
    second->sync->Choose(SyncChoice::ReceiveTcp);
    ASSERT_TRUE(PumpUntil([&] { return !second->op.messages().empty(); }));
    // This failure uses the general text with the number appended, unlike a refusal, which has its
    // own text.
    EXPECT_EQ(second->op.messages()[0].text, "Connection to a remote Norvane failed. 10049");
}

TEST_F(PlayButtonSyncTest, ReceiverThatVanishes) {
    main->sync->Choose(SyncChoice::SendTcp);
    // A bare socket plays the receiver.
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(PumpUntil([&] { return main->sync->Status().Synced(); }));
    // abort drops the connection at once, without a graceful close.
    peer.abort();
    ASSERT_TRUE(PumpUntil([&] { return !main->sync->Status().Synced(); }));
    EXPECT_FALSE(main->sync->Connected());
    EXPECT_TRUE(main->sync->Listening()) << "a receiver may come back";
    main->sync->Send(QStringLiteral("play"));  // nobody to send to: nothing, no message
    EXPECT_TRUE(main->op.messages().empty());

    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(PumpUntil([&] { return main->sync->Connected(); }));
    main->sync->Send(QStringLiteral("play"));
    // Six bytes is "play" plus "\r\n".
    ASSERT_TRUE(PumpUntil([&] { return again.bytesAvailable() >= 6; }));
    EXPECT_EQ(again.readAll(), "play\r\n");
}

TEST_F(PlayButtonSyncTest, ANewReceiverReplacesTheOldOne) {
    main->sync->Choose(SyncChoice::SendTcp);
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(PumpUntil([&] { return main->sync->Connected(); }));
    // This local socket named second hides the fixture's second machine within this test.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, port);
    // The sender closes the first receiver when the second connects, and the panel stays "Sync
    // OK".
    ASSERT_TRUE(PumpUntil([&] { return first.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(main->sync->Status().Text(), "Sync OK");
    main->sync->Send(QStringLiteral("play"));
    ASSERT_TRUE(PumpUntil([&] { return second.bytesAvailable() >= 6; }));
    // Only the newest receiver gets the command.
    EXPECT_EQ(second.readAll(), "play\r\n");
}

// A stranger on the network cannot take the link from the receiving machine named in the
// settings: it is turned away while that machine holds the link, and the machine takes the link
// back from it. The operator hears of each in the status row.
TEST_F(PlayButtonSyncTest, TheConfiguredReceiverKeepsTheLinkAndTakesItBack) {
    // SyncPeer names the receiver that keeps priority; Start runs again to read it.
    main->settings.WriteString(SettingKey::SyncPeer, QStringLiteral("127.0.0.1"));
    main->sync->Start();
    main->sync->Choose(SyncChoice::SendTcp);
    QTcpSocket stranger;
    stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")));
    stranger.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(PumpUntil([&] { return main->sync->Connected(); }));
    // With nobody holding the link the stranger is accepted, and one notice tagged "sync" says so.
    EXPECT_EQ(main->op.Notices().Count(QStringLiteral("sync")), 1) << "a stranger took the link unseen";

    QTcpSocket receiver;
    receiver.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(PumpUntil([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(main->op.Notices().Count(QStringLiteral("sync")), 2);

    QTcpSocket another;
    another.bind(QHostAddress(QStringLiteral("127.0.0.3")));
    another.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(PumpUntil([&] { return another.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(main->op.Notices().Count(QStringLiteral("sync")), 3);
    main->sync->Send(QStringLiteral("play"));
    ASSERT_TRUE(PumpUntil([&] { return receiver.bytesAvailable() >= 6; }));
    EXPECT_EQ(receiver.readAll(), "play\r\n");
    // All of this goes to notices, never to message boxes.
    EXPECT_TRUE(main->op.messages().empty());
}

// A peer that pours lines into the link does not keep the program from everything else: a few
// lines run, then other events get their turn.
TEST_F(PlayButtonSyncTest, AFloodOfLinesLetsOtherEventsRun) {
    int handled = 0;
    int handledWhenTimerRan = -1;
    // Assigning here destroys the sync the Machine started. The new one counts lines and, on the
    // first, queues a zero-delay timer that records how many lines had run when it fired.
    main->sync = std::make_unique<PlayButtonSync>(*main->osc, main->settings, main->op, [&](const QString&) {
        if (handled++ == 0) QTimer::singleShot(0, [&] { handledWhenTimerRan = handled; });
    });
    // The replacement is started so it reads SyncPort.
    main->sync->Start();
    main->sync->Choose(SyncChoice::SendTcp);
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(PumpUntil([&] { return main->sync->Connected(); }));
    QByteArray lines;
    // All 500 lines go out in one write, so they can arrive together.
    for (int i = 0; i < 500; ++i)
        lines += "garbage " + QByteArray::number(i) + "\r\n";
    peer.write(lines);
    ASSERT_TRUE(PumpUntil([&] { return handled == 500; }, 20000));
    // If every buffered line ran at once, the timer could see up to 500; at most kLinesPerTurn
    // shows the reader gives way to the event loop between batches.
    EXPECT_GT(handledWhenTimerRan, 0);
    EXPECT_LE(handledWhenTimerRan, PlayButtonSync::kLinesPerTurn) << "lines ran on before a waiting event";
}

// The main machine goes away and comes back on the same port: the receiving machine finds it
// again by itself, tells the operator nothing more, and hears "play" again. Once the operator
// chooses something else, it stops looking.
TEST_F(PlayButtonSyncTest, ReceiverFindsAMainMachineThatComesBack) {
    Link();
    // Destroying the main machine closes its end of the link.
    main.reset();
    ASSERT_TRUE(PumpUntil([&] { return !second->sync->Status().Synced(); }));
    EXPECT_FALSE(second->sync->Connected());
    // Nobody listens for a while: the attempts fail quietly and the panel stays red.
    PumpFor(2 * PlayButtonSync::kReconnectMs + 500);
    EXPECT_FALSE(second->sync->Connected());
    EXPECT_EQ(second->sync->Status().Text(), "No Sync");
    EXPECT_TRUE(second->sync->Status().Visible());

    // The new main machine reuses the port, so the receiver's stored address and port reach it
    // again.
    main = std::make_unique<Machine>(port);
    main->sync->Choose(SyncChoice::SendTcp);
    ASSERT_TRUE(main->sync->Listening());
    // The timeout spans two retry periods plus a margin because the receiver only retries on its
    // own schedule.
    ASSERT_TRUE(PumpUntil([&] { return second->sync->Connected() && main->sync->Connected(); },
                          2 * PlayButtonSync::kReconnectMs + 3000));
    EXPECT_EQ(second->sync->Status().Text(), "Sync OK");
    EXPECT_EQ(second->op.messages().size(), 1u) << "automatic attempts tell the operator nothing";
    main->sync->Send(QStringLiteral("play"));
    ASSERT_TRUE(PumpUntil([&] { return !second->lines.isEmpty(); }));
    EXPECT_EQ(second->lines, QStringList{"play\r\n"});

    main.reset();
    ASSERT_TRUE(PumpUntil([&] { return !second->sync->Status().Synced(); }));
    // Choosing DontSend while disconnected also stops the retries.
    second->sync->Choose(SyncChoice::DontSend);
    main = std::make_unique<Machine>(port);
    main->sync->Choose(SyncChoice::SendTcp);
    PumpFor(2 * PlayButtonSync::kReconnectMs + 500);
    EXPECT_FALSE(main->sync->Connected()) << "a machine that no longer receives connected again";
    // None of this brought a new message.
    EXPECT_EQ(second->op.messages().size(), 1u);
}

TEST_F(PlayButtonSyncTest, OversizedLineIsDropped) {
    main->sync->Choose(SyncChoice::SendTcp);
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(PumpUntil([&] { return main->sync->Connected(); }));
    // Four megabytes without a line end, then its end and one proper line.
    const QByteArray block(1024 * 1024, 'x');
    for (int i = 0; i < 4; ++i)
        peer.write(block);
    // The line end closes the oversized line, which is dropped whole; "stop" after it is read
    // normally.
    peer.write("\r\nstop\r\n");
    ASSERT_TRUE(PumpUntil([&] { return !main->lines.isEmpty(); }, 20000));
    EXPECT_EQ(main->lines, QStringList{"stop\r\n"});
    // Dropping a line keeps the connection open.
    EXPECT_TRUE(main->sync->Connected());
}

TEST_F(PlayButtonSyncTest, NothingIsSentWithoutAReceiverOrWhenNotSending) {
    main->sync->Send(QStringLiteral("play"));  // "Don't Send"
    main->sync->Choose(SyncChoice::SendTcp);
    main->sync->Send(QStringLiteral("play"));  // no receiver yet
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(PumpUntil([&] { return main->sync->Connected(); }));
    main->sync->Send(QStringLiteral("stop"));
    // Had either earlier "play" been kept back, it would arrive first; the peer reads only
    // "stop\r\n".
    ASSERT_TRUE(PumpUntil([&] { return peer.bytesAvailable() >= 6; }));
    EXPECT_EQ(peer.readAll(), "stop\r\n");
    // Sending with nobody to send to is silent.
    EXPECT_TRUE(main->op.messages().empty());
}

TEST_F(PlayButtonSyncTest, StartUpFromTheSettings) {
    // Receiving wins over sending.
    main->settings.WriteBool(SettingKey::SendPlay, true);
    main->settings.WriteBool(SettingKey::SyncUDP, false);
    main->settings.WriteBool(SettingKey::GetPlay, true);
    main->settings.WriteString(SettingKey::SyncIP, QStringLiteral("1.2.3.4"));  // too short to connect
    // Start reads the flags: with both set the choice is ReceiveTcp and nothing listens.
    main->sync->Start();
    EXPECT_FALSE(main->sync->Sending());
    EXPECT_EQ(main->sync->Choice(), SyncChoice::ReceiveTcp);
    EXPECT_FALSE(main->sync->Listening());
    // A receiver shows the "No Sync" panel even when it makes no attempt.
    EXPECT_TRUE(main->sync->Status().Visible());
    EXPECT_EQ(main->sync->Status().Text(), "No Sync");
    PumpFor(50);
    EXPECT_TRUE(main->op.messages().empty()) << "no connection attempted";

    // A sending machine listens at once, a receiving one with an address connects.
    auto sender = std::make_unique<Machine>(port);
    sender->settings.WriteBool(SettingKey::SendPlay, true);
    sender->settings.WriteBool(SettingKey::SyncUDP, false);
    sender->sync->Start();
    EXPECT_TRUE(sender->sync->Listening());
    second->settings.WriteBool(SettingKey::GetPlay, true);
    second->settings.WriteBool(SettingKey::SyncUDP, false);
    second->settings.WriteString(SettingKey::SyncIP, QStringLiteral("127.0.0.1"));
    // Start with GetPlay and a usable address connects on its own.
    second->sync->Start();
    ASSERT_TRUE(PumpUntil([&] { return second->sync->Connected() && sender->sync->Connected(); }));
    ASSERT_TRUE(PumpUntil([&] { return !second->op.messages().empty(); }));
    EXPECT_EQ(second->op.messages()[0].text, "Connection to a remote Norvane is active.");

    // Nothing chosen: no panel.
    auto idle = std::make_unique<Machine>(port);
    idle->sync->Start();
    EXPECT_FALSE(idle->sync->Status().Visible());
    EXPECT_EQ(idle->sync->Choice(), SyncChoice::DontSend);
    // The receiver goes here, while the sender it linked to still exists; TearDown then finds it
    // already empty.
    second.reset();
}

TEST_F(PlayButtonSyncTest, MenuEntries) {
    // Five entries in menu order; the UDP ones, at indexes 1 and 3, carry a hint because they send
    // through the OSC settings.
    const auto entries = SyncMenuEntries();
    ASSERT_EQ(entries.size(), 5u);
    QStringList captions;
    for (const auto& e : entries)
        captions << QString::fromLatin1(e.caption);
    EXPECT_EQ(captions,
              (QStringList{"Don't Send", "Send by UDP", "Send by TCP", "Receive by UDP", "Receive by TCP"}));
    EXPECT_STREQ(entries[1].hint, "Uses OSC settings");
    EXPECT_STREQ(entries[3].hint, "Uses OSC settings");
}

// No setup of its own: each case builds machines with their own free ports and OSC settings.
class UdpSyncTest : public LinkTest {};

TEST_F(UdpSyncTest, PlayTravelsAsOscToTheOtherReceiver) {
    struct Case {
        QString receiverAddress;
        QStringList expected;
    };
    // The receiver's own OSC address decides whether the sync datagram reaches its text callback:
    // "/nvsound" hands on "play", "/show" nothing.
    const Case cases[] = {{"/nvsound", {"play"}}, {"/show", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.receiverAddress.toStdString());
        OscLinkSettings receiving;
        receiving.OSCListen = FreeUdpPort();
        receiving.OSCAddress = c.receiverAddress;
        // Only the OSC listen port matters here; the sync port is unused.
        Machine second(FreeTcpPort(), receiving);
        // Machine does not start the OSC link, so the receiver starts it to open its listen port.
        ASSERT_TRUE(second.osc->Start());

        OscLinkSettings sending;
        sending.OSCListen = FreeUdpPort();
        sending.OSCHost = QStringLiteral("127.0.0.1");
        // The sender aims at the receiver's listen port on loopback.
        sending.OSCSend = receiving.OSCListen;
        sending.OSCAddress = QStringLiteral("/elsewhere");  // the sync address does not follow it
        Machine main(FreeTcpPort(), sending);
        // Sending by UDP shows the panel without a TCP listener and writes both SendPlay and
        // SyncUDP.
        main.sync->Choose(SyncChoice::SendUdp);
        EXPECT_TRUE(main.sync->Status().Visible());
        EXPECT_FALSE(main.sync->Listening());
        EXPECT_TRUE(main.settings.ReadBool(SettingKey::SendPlay));
        EXPECT_TRUE(main.settings.ReadBool(SettingKey::SyncUDP));

        second.sync->Choose(SyncChoice::ReceiveUdp);
        EXPECT_TRUE(second.op.messages().empty()) << "the sender connects";
        EXPECT_TRUE(second.settings.ReadBool(SettingKey::GetPlay));

        main.sync->Send(QStringLiteral("play"));
        // The indicator shows that the datagram arrived, whatever the address.
        ASSERT_TRUE(PumpUntil([&] { return second.osc->Indicator().Visible(); }));
        // A short wait for the text, if any, to be handed on.
        PumpFor(20);
        EXPECT_EQ(second.oscTexts, c.expected);
        EXPECT_TRUE(main.op.messages().empty());
    }
}

TEST_F(UdpSyncTest, ReceiveByUdpWithAnUnusableSender) {
    OscLinkSettings broken;
    // An empty OSC host leaves the link with nowhere to send.
    broken.OSCHost = QString();
    Machine second(FreeTcpPort(), broken);
    second.sync->Choose(SyncChoice::ReceiveUdp);
    // The failure is reported within Choose, with no pumping, yet the choice is kept.
    ASSERT_EQ(second.op.messages().size(), 1u);
    EXPECT_EQ(second.op.messages()[0].title, "Network Connection problem");
    EXPECT_EQ(second.op.messages()[0].text, "Connection to the Master Norvane could not be made.");
    EXPECT_EQ(second.sync->Choice(), SyncChoice::ReceiveUdp);
}

}  // namespace
}  // namespace nv::test
