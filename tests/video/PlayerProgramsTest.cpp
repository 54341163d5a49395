// Finding, commanding and starting the local players: by the local socket named after the
// player's caption (in a private temporary folder here), and from the program folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include "TempDir.h"
#include "TestEventLoop.h"
#include "video/PlayerPrograms.h"

namespace {

using namespace nv::video;

class PlayerProgramsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Qt places local sockets in the temporary folder named by TMPDIR, so the sockets in these
        // tests are made in a private folder.
        oldTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
    }
    // TMPDIR goes back to its saved value, so later tests use the usual temporary folder again.
    void TearDown() override { qputenv("TMPDIR", oldTmp_); }

    nv::test::TestApplication app;
    nv::test::TempDir tmp;
    nv::test::TempDir folder;

  private:
    QByteArray oldTmp_;
};

// A player counts as present only while a local server with its caption as the socket name is
// listening.
TEST_F(PlayerProgramsTest, APlayerIsFoundAndCommandedByItsCaption) {
    PlayerPrograms programs(folder.path());
    EXPECT_FALSE(programs.Exists(Player::Main));
    EXPECT_FALSE(programs.SendLocal(Player::Main, QStringLiteral("reset")));

    QLocalServer secondary;
    // "Secondary Video" is the caption the secondary player is found by; no server listens under
    // the main player's caption.
    ASSERT_TRUE(secondary.listen(QStringLiteral("Secondary Video")));
    QByteArray received;
    QObject::connect(&secondary, &QLocalServer::newConnection, [&] {
        QLocalSocket* s = secondary.nextPendingConnection();
        // Each accepted socket appends to received, so commands from every connection end up in
        // one buffer.
        QObject::connect(s, &QLocalSocket::readyRead, [&received, s] { received += s->readAll(); });
    });
    EXPECT_FALSE(programs.Exists(Player::Main)) << "the secondary's window is not the main player's";
    EXPECT_TRUE(programs.Exists(Player::Secondary));
    EXPECT_TRUE(programs.SendLocal(Player::Secondary, QStringLiteral("close")));
    // Each command goes out followed by the record separator \x1e.
    EXPECT_TRUE(nv::test::PumpUntil([&] { return received.contains("close\x1e"); }, 3000));
}

TEST_F(PlayerProgramsTest, PlayersStartFromTheProgramFolderAndTheSecondaryFromSlave) {
    PlayerPrograms programs(folder.path());
    // The main player is run from the program folder itself, the secondary from its slave
    // subfolder, with the same file name in each.
    EXPECT_EQ(programs.ProgramPath(Player::Main), folder.path() + "/vidorra");
    EXPECT_EQ(programs.ProgramPath(Player::Secondary), folder.path() + "/slave/vidorra");
    // Start fails when no program exists at the path, and StartedPid then stays 0.
    EXPECT_FALSE(programs.Start(Player::Main)) << "there is no player in that folder";
    EXPECT_EQ(programs.StartedPid(Player::Main), 0);

    // A stand-in program that leaves a mark in its working folder: started without a shell, in
    // its own folder, with no arguments.
    ASSERT_TRUE(QDir(folder.path()).mkpath("slave"));
    const QString script = folder.path() + "/slave/vidorra";
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes its argument count into "started" in its working folder, so the mark
    // appears in slave only when the program runs there, and it reads 0 when no arguments are
    // passed.
    f.write("#!/bin/sh\necho \"$#\" > started\n");
    f.close();
    // Without the owner execute bit the program could not be started.
    f.setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(programs.Start(Player::Secondary));
    EXPECT_GT(programs.StartedPid(Player::Secondary), 0);
    QFile mark(folder.path() + "/slave/started");
    // The process runs on its own, so the test polls until the mark has been written rather than
    // reading it at once.
    EXPECT_TRUE(nv::test::PumpUntil([&] { return mark.exists() && mark.size() > 0; }, 5000));
    ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
    // trimmed removes the newline that echo adds, leaving just the count.
    EXPECT_EQ(mark.readAll().trimmed(), QByteArray("0"));
}

}  // namespace
