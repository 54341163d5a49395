// The real program without a window, driven and observed by OSC tools nobody here wrote: oscsend
// sends it text commands, oscdump receives its replies and the messages of its OSC command cues.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "FreePort.h"
#include "NorvaneInstance.h"
#include "OscTools.h"

namespace nv::test {
namespace {

constexpr QChar kRecordSeparator(0x1E);

class OscControl : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!OscToolsInstalled()) GTEST_SKIP() << "oscsend/oscdump (liblo-tools) are not installed";
    }
    // Three long sound cues, so a cue that was started is still playing when the test looks.
    QString ThreeCueShow() {
        const QString wav = program.WriteWav("long.wav", 30);
        return program.WriteShow(
            {SoundCue("A-First", wav), SoundCue("B-Second", wav), SoundCue("C-Third", wav)});
    }
    NorvaneInstance program;
};

TEST_F(OscControl, StringAtTheBaseAddressPlaysTheLineItNames) {
    const QString show = ThreeCueShow();
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();

    ASSERT_TRUE(OscSend(program.OscPort(), "/nvsound", "s", {"play 2"}));
    ASSERT_TRUE(program.WaitForLog("Trigger Remote", 10000)) << program.LogText().toStdString();
    const QString log = program.LogText();
    EXPECT_TRUE(log.contains("OSC msg in: play 2")) << log.toStdString();
    EXPECT_TRUE(log.contains("Process: play 2")) << log.toStdString();
    EXPECT_TRUE(log.contains("Playing 2 Action")) << log.toStdString();
    EXPECT_FALSE(log.contains("Playing 1 Action") || log.contains("Playing 3 Action")) << log.toStdString();
    EXPECT_EQ(program.StopAllAndTerminate(), 0);
}

TEST_F(OscControl, StopallAddressStopsEveryCueAndRunsNoPlainStop) {
    const QString show = ThreeCueShow();
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    program.Command("play 1");
    program.Command("play 3");
    ASSERT_TRUE(program.WaitForLog("Playing 3 Action", 10000)) << program.LogText().toStdString();

    ASSERT_TRUE(OscSend(program.OscPort(), "/nvsound/stopall", "", {}));
    ASSERT_TRUE(program.WaitForLog("Process: stopall", 10000)) << program.LogText().toStdString();
    // Time for a plain stop to show up if the address were matched twice.
    Pump(500);
    const QString log = program.LogText();
    EXPECT_EQ(log.count("Process: stop"), 1) << "stopall must not also run stop\n" << log.toStdString();
    EXPECT_FALSE(program.LogText().contains("Remote message error")) << program.LogText().toStdString();
    EXPECT_EQ(program.StopAllAndTerminate(), 0);
}

TEST_F(OscControl, ChainedStringSelectsThenPlaysInOrder) {
    const QString show = ThreeCueShow();
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();

    ASSERT_TRUE(OscSend(program.OscPort(), "/nvsound", "s", {QString("goto 3") + kRecordSeparator + "play"}));
    ASSERT_TRUE(program.WaitForLog("Trigger Remote", 10000)) << program.LogText().toStdString();
    const QString log = program.LogText();
    const qsizetype gotoAt = log.indexOf("Process: goto 3");
    const qsizetype playAt = log.indexOf("Process: play", gotoAt);
    const qsizetype playingAt = log.indexOf("Playing 3 Action");
    ASSERT_GE(gotoAt, 0) << log.toStdString();
    EXPECT_GT(playAt, gotoAt) << log.toStdString();
    EXPECT_GT(playingAt, playAt) << log.toStdString();
    EXPECT_EQ(log.count("Playing "), 1) << log.toStdString();
    EXPECT_EQ(program.StopAllAndTerminate(), 0);
}

TEST_F(OscControl, IntegerAtTheBaseAddressIsReportedAsUnrecognised) {
    const QString show = ThreeCueShow();
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();

    ASSERT_TRUE(OscSend(program.OscPort(), "/nvsound", "i", {"2"}));
    ASSERT_TRUE(program.WaitForLog("Process: 2", 10000)) << program.LogText().toStdString();
    Pump(300);
    EXPECT_TRUE(program.LogText().contains("Remote message error: Message \"2\" could not be recognized."))
        << program.LogText().toStdString();
    EXPECT_FALSE(program.LogText().contains("Playing ")) << program.LogText().toStdString();
    EXPECT_EQ(program.StopAllAndTerminate(), 0);
}

// A show is often closed with cues still sounding; the close must end the program normally.
TEST_F(OscControl, ClosingWhileACuePlaysEndsNormally) {
    const QString show = ThreeCueShow();
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    ASSERT_TRUE(OscSend(program.OscPort(), "/nvsound/play"));
    ASSERT_TRUE(program.WaitForLog("Playing 1 Action", 10000)) << program.LogText().toStdString();
    Pump(300);
    EXPECT_EQ(program.Terminate(), 0) << program.LogText().toStdString();
}

class OscReplies : public OscControl {};

// The receiver must keep reading after quiet spells: bursts of pings with pauses in between (long
// enough for the "OSC" indicator to go out), every ping answered on the socket that sent it.
TEST_F(OscReplies, EveryPingIsAnsweredAcrossQuietSpells) {
    const QString show = ThreeCueShow();
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    const QByteArray ping = QByteArray("/nvsound\0\0\0\0,s\0\0ping\0\0\0\0", 24);
    constexpr int kRounds = 6;
    constexpr int kPings = 20;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kPings; ++i) {
            ASSERT_EQ(
                peer.writeDatagram(ping, QHostAddress::LocalHost, static_cast<quint16>(program.OscPort())),
                ping.size());
            QByteArray reply;
            for (int wait = 0; wait < 100 && reply.isEmpty(); ++wait) {
                Pump(10);
                if (peer.hasPendingDatagrams()) reply = peer.receiveDatagram().data();
            }
            ASSERT_EQ(reply, QByteArray("/reply/ping pong")) << "round " << round << ", ping " << i;
        }
        Pump(2700);
    }
    EXPECT_EQ(program.StopAllAndTerminate(), 0);
}

TEST_F(OscReplies, PingAndVersionRepliesReachTheReplyTarget) {
    const int dumpPort = FreeUdpPort();
    program.Set("X32Host", "127.0.0.1");
    program.Set("X32Port", dumpPort);
    const QString show = ThreeCueShow();
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    OscDump dump(dumpPort);
    ASSERT_TRUE(dump.Running());

    // Before any datagram there is nobody to answer: the command fails and nothing goes out.
    program.Command("ping");
    ASSERT_TRUE(program.WaitForLog("Process: ping", 10000));
    Pump(300);
    EXPECT_TRUE(program.LogText().contains("Remote message error: Message \"ping\" could not be recognized."))
        << program.LogText().toStdString();
    EXPECT_FALSE(dump.Output().contains("/reply/ping")) << dump.Output().toStdString();

    ASSERT_TRUE(OscSend(program.OscPort(), "/nvsound", "s", {"ping"}));
    EXPECT_TRUE(dump.WaitFor("/reply/ping s \"pong\"", 10000)) << dump.Output().toStdString();
    // Once a datagram came in, commands typed on the terminal are answered too.
    program.Command("version");
    EXPECT_TRUE(dump.WaitFor("/reply/version s \"NV Veltra Plus ", 10000)) << dump.Output().toStdString();
    EXPECT_EQ(dump.Output().count("/reply/ping"), 1) << dump.Output().toStdString();
    EXPECT_EQ(program.StopAllAndTerminate(), 0);
}

TEST_F(OscReplies, CommandCueSendsItsTextAsOneStringArgument) {
    const int dumpPort = FreeUdpPort();
    program.Set("OSCHost", "127.0.0.1");
    program.Set("OSCSend", dumpPort);
    const QString show =
        program.WriteShow({OscCue("Q1-Light", "/cue/go 5"), OscCue("Q2-Two", "/cue/fire 12;13")});
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    {
        OscDump dump(dumpPort);
        ASSERT_TRUE(dump.Running());
        program.Command("play 1");
        EXPECT_TRUE(dump.WaitFor("/cue/go s \"5\"", 10000)) << dump.Output().toStdString();
        // oscdump unpacks bundles and prints their messages like any other.
        program.Command("play 2");
        EXPECT_TRUE(dump.WaitFor("/cue/fire s \"12;13\"", 10000)) << dump.Output().toStdString();
    }
    // oscdump does not show the framing, so the same cue is caught once more on a plain socket.
    QUdpSocket raw;
    ASSERT_TRUE(raw.bind(QHostAddress::LocalHost, static_cast<quint16>(dumpPort)));
    program.Command("play 2");
    QByteArray got;
    for (int i = 0; i < 500 && got.isEmpty(); ++i) {
        Pump(20);
        if (raw.hasPendingDatagrams()) got = raw.receiveDatagram().data();
    }
    ASSERT_FALSE(got.isEmpty());
    EXPECT_TRUE(got.startsWith(QByteArray("#bundle\0", 8))) << got.toHex().constData();
    EXPECT_TRUE(got.contains(QByteArray("12;13\0", 6))) << got.toHex().constData();
    EXPECT_EQ(program.StopAllAndTerminate(), 0);
}

}  // namespace
}  // namespace nv::test
