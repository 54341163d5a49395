// The real headless program with the real vidorra on loopback: the program starts the player
// from its own folder when the show holds a video cue, a cue fired from standard input opens,
// plays and ends on the player, Stop All stops it, and the program closes the player when it
// exits.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <cstdlib>

#include "FreePort.h"
#include "NorvaneInstance.h"
#include "TempDir.h"
#include "TestShowFiles.h"

namespace {

using nv::CueRecord;
using nv::test::NorvaneInstance;
using nv::test::Pump;

constexpr int kStartMs = 20000;
constexpr int kReplyMs = 15000;

bool Alive(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    // A zombie has ended; only its parent has not collected it yet.
    return !status.readAll().contains("State:\tZ");
}

CueRecord VideoCue(const QString& name, const QString& file) {
    CueRecord r = nv::test::SoundCue(name, file);
    r.kind = QStringLiteral("4");
    r.endRight = 80;
    r.videoWidth = r.videoHeight = 100;
    return r;
}

class VideoShowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
        const QString program = norvane.ProgramFolder();
        ASSERT_TRUE(QDir(program).mkpath(QStringLiteral("slave")));
        for (const QString& to : {program + "/vidorra", program + "/slave/vidorra"}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(VIDORRA_PROGRAM), to));
            QFile::setPermissions(to, QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        }
        const int netPort = nv::test::FreeTcpPorts(2);
        const int netVideo = nv::test::FreeTcpPorts(4);
        ASSERT_GT(netPort, 0);
        ASSERT_GT(netVideo, 0);
        norvane.Set("NetPort", netPort);
        norvane.Set("NetVideo", netVideo);
        // The players' local sockets are named after their captions: a private folder keeps
        // them apart from any other player on this machine.
        norvane.SetEnv("TMPDIR", tmp.path());
        norvane.SetEnv("QT_QPA_PLATFORM", "offscreen");
        const QString clip = QFileInfo(norvane.WriteShow({})).absolutePath() + "/clip.mp4";
        const std::string make =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
            "-pix_fmt yuv420p \"" +
            clip.toStdString() + "\"";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }

    void TearDown() override {
        // A player this program started and did not close is ended here, by its process id.
        if (playerPid > 0 && Alive(playerPid)) ::kill(static_cast<pid_t>(playerPid), SIGKILL);
    }

    qint64 StartedPid() const {
        const auto m = QRegularExpression(QStringLiteral("Video player started: .*vidorra \\(pid (\\d+)\\)"))
                           .match(norvane.LogText());
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }

    int Positions() const {
        return static_cast<int>(
            norvane.LogText().count(QRegularExpression(QStringLiteral("(?m)From Main: \\d+\\r?$"))));
    }

    nv::test::TempDir tmp;
    NorvaneInstance norvane;
    QString show;
    qint64 playerPid = 0;
};

TEST_F(VideoShowTest, StartsThePlayerPlaysACueStopsAllAndClosesThePlayerAtExit) {
    norvane.Set("SecondVideo", "None");
    show = norvane.WriteShow({VideoCue("V1", "clip.mp4;0")});
    QString why;
    ASSERT_TRUE(norvane.Start(show, &why)) << why.toStdString();
    ASSERT_TRUE(norvane.WaitForLog(QStringLiteral("Video player started:"), kStartMs))
        << norvane.LogText().toStdString();
    playerPid = StartedPid();
    ASSERT_GT(playerPid, 0);
    ASSERT_TRUE(norvane.WaitForLog(QStringLiteral("Main video player connected"), kStartMs))
        << norvane.LogText().toStdString();

    norvane.Command(QStringLiteral("play 1"));
    ASSERT_TRUE(norvane.WaitForLog(QStringLiteral("From Main: open"), kReplyMs))
        << norvane.LogText().toStdString();
    ASSERT_TRUE(norvane.WaitForLog(
        QStringLiteral("bright100\x1evolume80\x1esize0|0|100|100\x1espeed0\x1eplay"), kReplyMs))
        << norvane.LogText().toStdString();
    ASSERT_TRUE(norvane.WaitForLog(QStringLiteral("From Main: done"), kReplyMs))
        << norvane.LogText().toStdString();
    EXPECT_GT(Positions(), 0);

    // Played again and stopped halfway: the positions end with Stop All.
    norvane.Command(QStringLiteral("play 1"));
    const int before = Positions();
    for (int waited = 0; waited < kReplyMs && Positions() <= before; waited += 50)
        Pump(50);
    ASSERT_GT(Positions(), before) << norvane.LogText().toStdString();
    // "move+" seeks the playing video 10 s on from the last position it reported.
    norvane.Command(QStringLiteral("move+"));
    ASSERT_TRUE(norvane.WaitForLog(QStringLiteral("To Host: goto1"), kReplyMs))
        << norvane.LogText().toStdString();
    norvane.Command(QStringLiteral("stopall"));
    ASSERT_TRUE(norvane.WaitForLog(QStringLiteral("HostA: stop"), kReplyMs));
    Pump(500);
    const int afterStop = Positions();
    Pump(1500);
    EXPECT_EQ(Positions(), afterStop) << "the player still reports positions after Stop All";

    EXPECT_EQ(norvane.Terminate(), 0);
    EXPECT_TRUE(norvane.LogText().contains(QStringLiteral("HostA: close")));
    bool gone = false;
    for (int waited = 0; waited < 10000 && !gone; waited += 100) {
        gone = !Alive(playerPid);
        if (!gone) Pump(100);
    }
    EXPECT_TRUE(gone) << "the player outlived the program";
}

TEST_F(VideoShowTest, TheSecondaryPlayerStartsFromSlaveAndPlaysItsCue) {
    CueRecord cue = VideoCue("S1", "clip.mp4;0");
    cue.kind = QStringLiteral("5");
    show = norvane.WriteShow({cue});
    QString why;
    ASSERT_TRUE(norvane.Start(show, &why)) << why.toStdString();
    ASSERT_TRUE(norvane.WaitForLog(QStringLiteral("Secondary video player connected"), kStartMs))
        << norvane.LogText().toStdString();
    playerPid = StartedPid();
    ASSERT_GT(playerPid, 0);
    EXPECT_TRUE(norvane.LogText().contains(QStringLiteral("/slave/vidorra (pid")));
    EXPECT_FALSE(norvane.LogText().contains(QStringLiteral("Main video player connected")))
        << "a show without main video cues starts no main player";

    norvane.Command(QStringLiteral("play 1"));
    ASSERT_TRUE(norvane.WaitForLog(QStringLiteral("From Secondary: open"), kReplyMs))
        << norvane.LogText().toStdString();
    ASSERT_TRUE(norvane.WaitForLog(QStringLiteral("From Secondary: done"), kReplyMs))
        << norvane.LogText().toStdString();

    EXPECT_EQ(norvane.Terminate(), 0);
    EXPECT_TRUE(norvane.LogText().contains(QStringLiteral("SlaveA: close")));
    bool gone = false;
    for (int waited = 0; waited < 10000 && !gone; waited += 100) {
        gone = !Alive(playerPid);
        if (!gone) Pump(100);
    }
    EXPECT_TRUE(gone) << "the player outlived the program";
}

}  // namespace
