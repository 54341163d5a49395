// The real program without a window: started, driven by signals, checked by what it leaves on
// disk. Each test gives the program its own folder, settings and instance lock.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "FreePort.h"
#include "TempDir.h"
#include "cuelist/CueRecord.h"
#include "support/IniFile.h"

namespace {

// Gives each test a private folder holding a copy of the program, a runtime folder and a show
// folder with a one-cue show. Settings are read from program/norvane.ini next to the copy.
class HeadlessProgram : public ::testing::Test {
  protected:
    HeadlessProgram() {
        QDir(dir.path()).mkpath("program");
        QDir(dir.path()).mkpath("run");
        // A runtime folder must be private, or Qt warns about it.
        QFile::setPermissions(dir.file("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(dir.path()).mkpath("show");
        program = dir.file("program/norvane");
        // The program is copied into its own folder, so the ini and other files it writes there
        // stay inside this test's folder.
        QFile::copy(QStringLiteral(NORVANE_BINARY), program);
        QFile::setPermissions(program, QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        nv::CueRecord r;
        r.name = "S1-Only cue";
        r.file = "0";
        r.kind = "2";
        const auto b = nv::EncodeCueRecord(r);
        // The show holds exactly one record of kCueRecordSize bytes.
        show = dir.write("show/show.cue",
                         QByteArray(reinterpret_cast<const char*>(b.data()), nv::kCueRecordSize));
    }

    void Start(QProcess& p, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A private XDG_RUNTIME_DIR keeps each test's instance lock apart. Removing DISPLAY means
        // no X server can be reached.
        env.insert("XDG_RUNTIME_DIR", dir.file("run"));
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        // Writes a free OSC port into the ini before each start, so the program's receiver does
        // not collide with a port that is already taken.
        nv::test::UseFreeOscPort(dir.file("program/norvane.ini"));
        p.start(program, args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Waits until the program says it runs (its start-up is complete).
    static bool WaitRunning(QProcess& p, QByteArray& err) {
        // Polls stderr every 100 ms for up to 20 s and keeps everything it has read, so a message
        // split across two reads still matches and callers can print the whole text.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
            if (err.contains("running without a window")) return true;
        }
        return false;
    }
    static int Terminate(QProcess& p) {
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        // A crash or a kill counts as -1, so tests that expect 0 also catch an abnormal end.
        EXPECT_TRUE(p.waitForFinished(20000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    nv::test::TempDir dir;
    QString program;
    QString show;
};

TEST_F(HeadlessProgram, SigtermClosesInOrder) {
    QProcess p;
    Start(p, {"--headless", show});
    QByteArray err;
    ASSERT_TRUE(WaitRunning(p, err)) << err.constData();
    EXPECT_EQ(Terminate(p), 0);
    nv::IniFile ini(dir.file("program/norvane.ini"));
    // On close the program records the show as the last cue file.
    EXPECT_EQ(ini.ReadString("CueFile", "Last", ""), show);
    // The twelve ? stand for the backup's suffix; exactly one backup must exist after the close.
    EXPECT_EQ(QDir(dir.file("show")).entryList({"show????????????.cue"}, QDir::Files).size(), 1)
        << "the close backs the show up";
}

TEST_F(HeadlessProgram, SecondCopyEndsAtOnceWithoutAMessage) {
    QProcess first;
    Start(first, {"--headless", show});
    QByteArray err;
    ASSERT_TRUE(WaitRunning(first, err)) << err.constData();
    QProcess second;
    // Uses the same runtime folder and therefore the same instance lock as the first copy.
    Start(second, {"--headless", show});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    // The second copy must end silently, not just with status 0.
    EXPECT_EQ(second.readAllStandardError(), QByteArray());
    EXPECT_EQ(Terminate(first), 0);
}

TEST_F(HeadlessProgram, FolderGivenAsShowIsReportedAndTheProgramRunsOn) {
    QProcess p;
    // A folder is given where a show file is expected.
    Start(p, {"--headless", dir.file("show")});
    QByteArray err;
    ASSERT_TRUE(WaitRunning(p, err)) << err.constData();
    EXPECT_TRUE(err.contains("Loading Cue File error")) << err.constData();
    EXPECT_EQ(Terminate(p), 0);
    // Even after the load error the program still writes its settings when it is closed.
    EXPECT_TRUE(QFile::exists(dir.file("program/norvane.ini")));
}

TEST_F(HeadlessProgram, TheEditorIsRefusedWithALineAndTheShowStaysAsItWas) {
    QFile f(show);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    QProcess p;
    Start(p, {"--headless", show});
    QByteArray err;
    ASSERT_TRUE(WaitRunning(p, err)) << err.constData();
    // The command is sent on stdin, the way an operator would type it.
    p.write("edit\n");
    QElapsedTimer t;
    t.start();
    // Keeps reading stderr for up to 10 s until the refusal appears.
    while (!err.contains("The cue editor needs the window") && t.elapsed() < 10000) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    EXPECT_TRUE(err.contains("The cue editor needs the window")) << err.constData();
    EXPECT_EQ(Terminate(p), 0);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refused editor must not have touched the show file.
    EXPECT_EQ(f.readAll(), before);
}

}  // namespace
