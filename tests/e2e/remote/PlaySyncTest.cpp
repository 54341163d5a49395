// Play-button sync between two copies of the real program, each with its own settings, ports and
// runtime folder, over UDP (OSC) and over TCP; and the receiving side fed by a plain socket that
// speaks what a sending machine sends.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <memory>

#include "FreePort.h"
#include "NorvaneInstance.h"
#include "OscTools.h"

namespace nv::test {
namespace {

int FreeTcpPort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
    return s.serverPort();
}

QString Show(NorvaneInstance& p) {
    const QString wav = p.WriteWav("long.wav", 30);
    return p.WriteShow({SoundCue("A-First", wav), SoundCue("B-Second", wav), SoundCue("C-Third", wav)});
}

// Receiver settings for each transport; the sender's are derived from them.
struct Transport {
    const char* name;
    bool udp;
};

class PlaySync : public ::testing::TestWithParam<Transport> {
  protected:
    void SetUp() override {
        if (GetParam().udp && !OscToolsInstalled()) GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
        syncPort = FreeTcpPort();
        ASSERT_GT(syncPort, 0);
        sender.Set("SendPlay", 1);
        receiver.Set("GetPlay", 1);
        receiver.Set("OSCAddress", "/nvsound");
        if (GetParam().udp) {
            sender.Set("SyncUDP", 1);
            sender.Set("OSCHost", "127.0.0.1");
            sender.Set("OSCSend", receiver.OscPort());
            receiver.Set("SyncUDP", 1);
        } else {
            sender.Set("SyncUDP", 0);
            sender.Set("SyncPort", syncPort);
            receiver.Set("SyncUDP", 0);
            receiver.Set("SyncIP", "127.0.0.1");
            receiver.Set("SyncPort", syncPort);
        }
    }
    // Both programs on the same show, linked (over TCP: connected).
    void StartBoth() {
        QString why;
        ASSERT_TRUE(sender.Start(Show(sender), &why)) << why.toStdString();
        ASSERT_TRUE(receiver.Start(Show(receiver), &why)) << why.toStdString();
        if (!GetParam().udp) {
            ASSERT_TRUE(receiver.WaitForLog("Sync Connect", 10000)) << receiver.LogText().toStdString();
            ASSERT_TRUE(sender.WaitForLog("Connect ", 10000)) << sender.LogText().toStdString();
        }
    }
    // The text a receiver logs for each incoming sync text.
    QString Incoming(const QString& text) const {
        return GetParam().udp ? "OSC msg in: " + text : "Sync In " + text;
    }
    int syncPort = 0;
    NorvaneInstance sender;
    NorvaneInstance receiver;
};

TEST_P(PlaySync, StopOnTheSenderStopsTheReceiversSelectedCue) {
    StartBoth();
    if (HasFatalFailure()) return;
    receiver.Command("play 2");
    ASSERT_TRUE(receiver.WaitForLog("Playing 2 Action", 10000)) << receiver.LogText().toStdString();

    // A stop typed on the sender is its own Stop button's action and is passed on.
    sender.Command("stop");
    ASSERT_TRUE(receiver.WaitForLog(Incoming("stop"), 10000))
        << "sender:\n"
        << sender.LogText().toStdString() << "\nreceiver:\n"
        << receiver.LogText().toStdString();
    EXPECT_TRUE(receiver.WaitForLog("Process: stop", 5000)) << receiver.LogText().toStdString();
    // Stop All goes over as a plain stop.
    sender.Command("stopall");
    EXPECT_TRUE(sender.WaitForLog("Process: stopall", 5000));
    QElapsedTimer t;
    t.start();
    while (receiver.LogCount(Incoming("stop")) < 2 && t.elapsed() < 10000)
        Pump(20);
    EXPECT_EQ(receiver.LogCount(Incoming("stop")), 2) << receiver.LogText().toStdString();
    EXPECT_EQ(receiver.LogCount("Process: stopall"), 0) << receiver.LogText().toStdString();

    // Go from a command is not an operator's press: nothing goes over.
    sender.Command("play 3");
    ASSERT_TRUE(sender.WaitForLog("Playing 3 Action", 10000)) << sender.LogText().toStdString();
    sender.Command("goto 1");
    ASSERT_TRUE(sender.WaitForLog("Process: goto 1", 10000));
    Pump(1000);
    EXPECT_FALSE(receiver.LogText().contains(Incoming("play"))) << receiver.LogText().toStdString();
    EXPECT_FALSE(receiver.LogText().contains(Incoming("goto"))) << receiver.LogText().toStdString();
    // Nor does the receiver send anything back for what it ran.
    EXPECT_FALSE(sender.LogText().contains("OSC msg in:")) << sender.LogText().toStdString();
    EXPECT_FALSE(sender.LogText().contains("Sync In")) << sender.LogText().toStdString();
    EXPECT_EQ(sender.StopAllAndTerminate(), 0);
    EXPECT_EQ(receiver.StopAllAndTerminate(), 0);
}

TEST_P(PlaySync, OperatorClicksAndPlayKeyOnTheSenderAreMirrored) {
    StartBoth();
    if (HasFatalFailure()) return;
    // The operator clicks line 3 and presses P (a Play key) on the main machine.
    sender.Command("click 3");
    ASSERT_TRUE(receiver.WaitForLog("Process: goto 3", 10000))
        << "sender:\n"
        << sender.LogText().toStdString() << "\nreceiver:\n"
        << receiver.LogText().toStdString();
    sender.Command("key p");  // P plays whichever key is the Play key
    ASSERT_TRUE(sender.WaitForLog("Playing 3 Action", 10000)) << sender.LogText().toStdString();
    ASSERT_TRUE(receiver.WaitForLog("Playing 3 Action", 10000)) << receiver.LogText().toStdString();
    EXPECT_EQ(sender.StopAllAndTerminate(), 0);
    EXPECT_EQ(receiver.StopAllAndTerminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, PlaySync,
                         ::testing::Values(Transport{"Udp", true}, Transport{"Tcp", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The receiving side over TCP, with the test as the sending machine: it listens on the sync port,
// the program connects at start-up, and each CR LF line runs as a command.
TEST(PlaySyncReceiver, TcpLinesFromTheMainMachineSelectPlayAndStop) {
    EnsureApplication();  // the server below accepts through the application's event loop
    QTcpServer main;
    ASSERT_TRUE(main.listen(QHostAddress::LocalHost, 0));
    NorvaneInstance receiver;
    receiver.Set("GetPlay", 1);
    receiver.Set("SyncUDP", 0);
    receiver.Set("SyncIP", "127.0.0.1");
    receiver.Set("SyncPort", main.serverPort());
    QString why;
    ASSERT_TRUE(receiver.Start(Show(receiver), &why)) << why.toStdString();
    QElapsedTimer t;
    t.start();
    while (!main.hasPendingConnections() && t.elapsed() < 10000)
        Pump(20);
    ASSERT_TRUE(main.hasPendingConnections())
        << "the receiver did not connect\n"
        << receiver.LogText().toStdString() << receiver.Errors().constData();
    std::unique_ptr<QTcpSocket> link(main.nextPendingConnection());
    ASSERT_TRUE(receiver.WaitForLog("Sync Connect", 10000)) << receiver.LogText().toStdString();

    link->write("goto 3\r\n");
    ASSERT_TRUE(receiver.WaitForLog("Process: goto 3", 10000)) << receiver.LogText().toStdString();
    EXPECT_FALSE(receiver.LogText().contains("Playing ")) << "goto plays nothing";
    link->write("play\r\n");
    ASSERT_TRUE(receiver.WaitForLog("Playing 3 Action", 10000)) << receiver.LogText().toStdString();
    EXPECT_TRUE(receiver.LogText().contains("Trigger Remote")) << receiver.LogText().toStdString();
    // Two lines in one segment are two commands.
    link->write("stop\r\ngoto 1\r\n");
    ASSERT_TRUE(receiver.WaitForLog("Process: goto 1", 10000)) << receiver.LogText().toStdString();
    EXPECT_LT(receiver.LogText().indexOf("Process: stop"), receiver.LogText().indexOf("Process: goto 1"));

    // The receiver sends nothing back for commands it ran.
    Pump(500);
    EXPECT_EQ(link->bytesAvailable(), 0) << link->readAll().constData();
    EXPECT_EQ(receiver.StopAllAndTerminate(), 0);
}

// A receiving machine without a window whose main machine goes away (its listener and the link
// close) and comes back on the same port: it connects again by itself, tells nobody in a message
// box, and plays on the next "play".
TEST(PlaySyncReceiver, TcpReceiverFindsTheMainMachineAgainAfterItWasGone) {
    EnsureApplication();
    auto main = std::make_unique<QTcpServer>();
    ASSERT_TRUE(main->listen(QHostAddress::LocalHost, 0));
    const quint16 port = main->serverPort();
    NorvaneInstance receiver;
    receiver.Set("GetPlay", 1);
    receiver.Set("SyncUDP", 0);
    receiver.Set("SyncIP", "127.0.0.1");
    receiver.Set("SyncPort", port);
    QString why;
    ASSERT_TRUE(receiver.Start(Show(receiver), &why)) << why.toStdString();
    const auto accept = [&](int timeoutMs) -> std::unique_ptr<QTcpSocket> {
        QElapsedTimer t;
        t.start();
        while (!main->hasPendingConnections() && t.elapsed() < timeoutMs)
            Pump(20);
        return std::unique_ptr<QTcpSocket>(main->nextPendingConnection());
    };
    std::unique_ptr<QTcpSocket> link = accept(10000);
    ASSERT_TRUE(link) << "the receiver did not connect\n" << receiver.LogText().toStdString();
    ASSERT_TRUE(receiver.WaitForLog("Sync Connect", 10000)) << receiver.LogText().toStdString();
    link->write("goto 2\r\n");
    ASSERT_TRUE(receiver.WaitForLog("Process: goto 2", 10000)) << receiver.LogText().toStdString();

    // The main machine goes away; for a while nobody listens on its port.
    link->close();
    link.reset();
    main.reset();
    ASSERT_TRUE(receiver.WaitForLog("Sync connection closed", 10000)) << receiver.LogText().toStdString();
    Pump(3000);
    main = std::make_unique<QTcpServer>();
    ASSERT_TRUE(main->listen(QHostAddress::LocalHost, port)) << main->errorString().toStdString();

    // Attempts come every 2 s: well inside this bound.
    link = accept(15000);
    ASSERT_TRUE(link) << "the receiver did not come back\n" << receiver.LogText().toStdString();
    QElapsedTimer t;
    t.start();
    // " - " starts the text of a log line: "Remote Sync Connection" does not count.
    while (receiver.LogCount(" - Sync Connect") < 2 && t.elapsed() < 10000)
        Pump(20);
    ASSERT_EQ(receiver.LogCount(" - Sync Connect"), 2) << receiver.LogText().toStdString();
    link->write("play\r\n");
    ASSERT_TRUE(receiver.WaitForLog("Playing 2 Action", 10000)) << receiver.LogText().toStdString();
    // Operator messages are logged as "title (kind): text": only the first connection had one.
    EXPECT_EQ(receiver.LogCount("Remote Sync Connection ("), 1) << receiver.LogText().toStdString();
    EXPECT_EQ(receiver.StopAllAndTerminate(), 0);
}

// The receiving side over UDP: the sending machine's OSC messages at "/nvsound".
TEST(PlaySyncReceiver, UdpMessagesFromTheMainMachineSelectAndPlay) {
    if (!OscToolsInstalled()) GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    NorvaneInstance receiver;
    receiver.Set("GetPlay", 1);
    receiver.Set("SyncUDP", 1);
    QString why;
    ASSERT_TRUE(receiver.Start(Show(receiver), &why)) << why.toStdString();
    ASSERT_TRUE(OscSend(receiver.OscPort(), "/nvsound", "s", {"goto 2"}));
    ASSERT_TRUE(receiver.WaitForLog("Process: goto 2", 10000)) << receiver.LogText().toStdString();
    ASSERT_TRUE(OscSend(receiver.OscPort(), "/nvsound", "s", {"play"}));
    ASSERT_TRUE(receiver.WaitForLog("Playing 2 Action", 10000)) << receiver.LogText().toStdString();
    EXPECT_EQ(receiver.StopAllAndTerminate(), 0);
}

// A sending machine over TCP with nobody connected sends nothing and tells nobody.
TEST(PlaySyncSender, TcpWithoutReceiverStaysQuiet) {
    NorvaneInstance sender;
    sender.Set("SendPlay", 1);
    sender.Set("SyncUDP", 0);
    sender.Set("SyncPort", FreeTcpPort());
    QString why;
    ASSERT_TRUE(sender.Start(Show(sender), &why)) << why.toStdString();
    sender.Command("stop");
    ASSERT_TRUE(sender.WaitForLog("Process: stop", 10000));
    Pump(500);
    const QString log = sender.LogText();
    const QString after = log.mid(log.indexOf("Process: stop"));
    // Operator messages are logged as "title (kind): text".
    for (const char* kind : {"(error):", "(warning):", "(information):"})
        EXPECT_FALSE(after.contains(kind)) << after.toStdString();
    EXPECT_FALSE(sender.LogText().contains("Sync msg sent")) << sender.LogText().toStdString();
    EXPECT_EQ(sender.StopAllAndTerminate(), 0);
}

}  // namespace
}  // namespace nv::test
