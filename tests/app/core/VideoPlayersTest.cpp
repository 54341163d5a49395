// The local video player in the program's life, with a stand-in player program in the program
// folder: a bash script that connects to the main player's port, greets, records every command
// and answers "open". The program starts it for a show with video cues; killed, it is started
// again at once and gets the prepared cue; the same show read again keeps it; "resetvideo 1"
// starts a new one; nothing of it waits on a box.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QRegularExpression>

#include "CueBytes.h"
#include "ProgramFixture.h"
#include "TestEventLoop.h"
#include "app/core/MainShow.h"
#include "app/core/RemoteControl.h"
#include "app/core/VideoControl.h"
#include "cuelist/CueRecord.h"
#include "remote/commands/CommandProcessor.h"
#include "show/GoOperation.h"
#include "show/ShowControl.h"
#include "video/VideoLink.h"

namespace {

using nv::test::PumpUntil;

constexpr int kWaitMs = 15000;

// Connects to NetPort of the settings beside it, greets with a ping, writes its pid to players.txt
// and every command to received.txt, answers "open" and leaves on "close".
constexpr const char* kStandIn = R"sh(#!/bin/bash
cd "$(dirname "$0")" || exit 1
echo $$ >> players.txt
port=$(grep -i -a '^NetPort=' norvane.ini | head -n 1 | cut -d= -f2 | tr -dc '0-9')
exec 3<>"/dev/tcp/127.0.0.1/$port" || exit 1
printf 'ping\x1e' >&3
while IFS= read -r -d $'\x1e' command <&3; do
  echo "$command" >> received.txt
  case "$command" in
    open*) printf 'open\x1e' >&3 ;;
    close) exit 0 ;;
  esac
done
)sh";

class VideoPlayersTest : public nv::test::ProgramFixture {
  protected:
    void SetUp() override {
        if (std::system("bash -c 'exit 0'") != 0) GTEST_SKIP() << "bash is not there";
        oldTmp_ = qgetenv("TMPDIR");
        // The players' local sockets are named after their captions: a folder of this test's own.
        QDir(dir.path()).mkpath("tmp");
        qputenv("TMPDIR", dir.file("tmp").toLocal8Bit());
        dir.write("program/vidorra", kStandIn);
        QFile::setPermissions(dir.file("program/vidorra"), QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        QDir(dir.path()).mkpath("program/show");
        dir.write("program/show/clip.mp4", "not decoded here");
        nv::CueRecord v;
        v.name = "film";
        v.file = "clip.mp4;0";
        v.kind = "4";
        v.endLeft = v.endRight = 100;
        v.videoWidth = v.videoHeight = 100;
        nv::CueRecord sound;
        sound.name = "bell";
        sound.file = "0";
        sound.kind = "2";
        showPath = dir.write("program/show/show.cue", nv::test::CueFileBytes({v, sound}));
    }
    void TearDown() override {
        // Whatever stand-in is left is ended by its process id.
        for (qint64 pid : Players())
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        qputenv("TMPDIR", oldTmp_);
    }

    QList<qint64> Players() const {
        QFile f(dir.file("program/players.txt"));
        QList<qint64> pids;
        if (!f.open(QIODevice::ReadOnly)) return pids;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty()) pids << line.trimmed().toLongLong();
        return pids;
    }
    QStringList Received() const {
        QFile f(dir.file("program/received.txt"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int Opens() const { return static_cast<int>(Received().filter(QRegularExpression("^open/")).size()); }
    bool Connected(nv::MainShow& show) { return show.Video().Link()->MainConnected(); }
    bool NoticeSays(const QString& part) {
        for (const nv::StatusNotice& n : op.Notices().Recent())
            if (n.text.contains(part)) return true;
        return false;
    }

    QString showPath;

  private:
    QByteArray oldTmp_;
};

TEST_F(VideoPlayersTest, AKilledPlayerComesBackWithItsCueAndTheSameShowKeepsIt) {
    auto show = Start({showPath});
    ASSERT_TRUE(PumpUntil([&] { return Players().size() == 1 && Connected(*show); }, kWaitMs));
    show->Show().SelectAndPrepare(0);
    ASSERT_TRUE(PumpUntil([&] { return Opens() >= 1; }, kWaitMs)) << Received().join("|").toStdString();
    const int opensBefore = Opens();

    // Killed mid-show: started again at once, and the prepared cue reaches the new one.
    ASSERT_EQ(::kill(static_cast<pid_t>(Players().first()), SIGKILL), 0);
    ASSERT_TRUE(PumpUntil([&] { return Players().size() == 2 && Connected(*show); }, kWaitMs));
    ASSERT_TRUE(PumpUntil([&] { return Opens() == opensBefore + 1; }, kWaitMs))
        << Received().join("|").toStdString();
    EXPECT_TRUE(NoticeSays("started again")) << "the operator is told";
    show->Show().Go().PlayaFile(QStringLiteral("button"), false);
    ASSERT_TRUE(PumpUntil([&] { return Received().contains("play"); }, kWaitMs));

    // The same show read again (the editor's save does that) keeps its player as it is.
    show->Cues().ReadCues(showPath);
    nv::test::PumpFor(500);
    EXPECT_EQ(Players().size(), 2);
    EXPECT_FALSE(Received().contains("close")) << "the player was closed for its own show";
    EXPECT_TRUE(Connected(*show));

    // "resetvideo 1": the player closes and a new one comes, without a box.
    show->Remote().Commands()->ProcessMsg(QStringLiteral("resetvideo 1"));
    ASSERT_TRUE(PumpUntil([&] { return Players().size() == 3 && Connected(*show); }, kWaitMs));
    EXPECT_TRUE(Received().contains("close"));

    Stop(*show);
    EXPECT_TRUE(op.messages().empty()) << qPrintable(op.titles().join(", "));
}

}  // namespace
