// Start-up and shutdown of the program in a temporary program folder, driven as the window or
// the headless loop drives it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CueBytes.h"
#include "FreePort.h"
#include "ProgramFixture.h"
#include "ScriptedOperator.h"
#include "TempDir.h"
#include "TestEventLoop.h"
#include "app/core/MainShow.h"
#include "audio/engine/Engine.h"
#include "cuelist/CueRecord.h"
#include "show/GoOperation.h"
#include "show/ShowControl.h"
#include "support/IniFile.h"

namespace {

using nv::test::TempDir;

// Its bytes can be concatenated to make a file of several cues, as the tests below do.
QByteArray OneCueShow(const QString& name) {
    nv::CueRecord r;
    r.name = name;
    r.file = "0";
    r.kind = "2";
    return nv::test::CueFileBytes({r});
}

using MainShowTest = nv::test::ProgramFixture;

TEST_F(MainShowTest, RelativeArgumentOpensFromTheProgramFolder) {
    QDir(dir.path()).mkpath("program/show");
    dir.write("program/show/a.cue", OneCueShow("from the program folder"));
    // The relative, backslash-separated argument is resolved against the program folder, not the
    // current directory.
    auto show = Start({"show\\a.cue"});
    EXPECT_TRUE(op.messages().empty()) << qPrintable(op.titles().join(", "));
    EXPECT_EQ(show->Cues().CueName(0), "from the program folder");
    // Canonical paths are compared because the stored name and the test's path may differ in form
    // while naming the same file.
    EXPECT_EQ(QFileInfo(show->Cues().CueFileName).canonicalFilePath(),
              QFileInfo(dir.file("program/show/a.cue")).canonicalFilePath());
    EXPECT_EQ(op.caption(), "Norvane Veltra Plus - using a.cue");
    Stop(*show);
    // Closing records the opened show as Last in the ini.
    nv::IniFile ini(Ini());
    EXPECT_EQ(QFileInfo(ini.ReadString("CueFile", "Last", "")).canonicalFilePath(),
              QFileInfo(dir.file("program/show/a.cue")).canonicalFilePath());
}

TEST_F(MainShowTest, AutoOpenWithoutALastFileReportsIt) {
    // AutoOpen with no Last entry gives exactly one message, and the caption says no file is in
    // use.
    WriteIni("[Settings]\nAutoOpen=1\n");
    auto show = Start();
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].text,
              "Could not find the Cue file. Please use the menu option to locate your file.");
    EXPECT_EQ(op.caption(), "Norvane Veltra Plus - using No File");
    Stop(*show);
}

TEST_F(MainShowTest, WithoutAutoOpenTheLastFileIsNotLoadedAndNotTouched) {
    const QString path = dir.write("show.cue", OneCueShow("kept"));
    WriteIni(QByteArray("[CueFile]\nLast=") + path.toUtf8() + "\n");
    auto show = Start();
    EXPECT_EQ(show->Cues().Table().RowCount(), 0);
    EXPECT_EQ(op.caption(), "Norvane Veltra Plus - Please Open your Cue file");
    Stop(*show);
    EXPECT_TRUE(QFile::exists(path)) << "a show that was never loaded must survive the close";
    // The Last entry is written back unchanged, even though that show was never loaded.
    EXPECT_EQ(nv::IniFile(Ini()).ReadString("CueFile", "Last", ""), path);
}

// Start-up opens the named file for device remapping only when it passes the load's checks;
// otherwise the close took the rejected file for an empty show loaded here and deleted it.
TEST_F(MainShowTest, SmallRejectedFileFromTheCommandLineSurvivesTheClose) {
    // One hundred filler bytes: the load rejects them with a mismatch, and the test checks they
    // are unchanged after the close.
    const QByteArray bytes(100, 'Z');
    const QString path = dir.write("notes.cue", bytes);
    auto show = Start({path});
    ASSERT_EQ(op.messages().size(), 1u) << qPrintable(op.titles().join(", "));
    EXPECT_EQ(op.messages()[0].title, "Norvane file mismatch");
    Stop(*show);
    EXPECT_EQ(TempDir::read(path), bytes);
}

TEST_F(MainShowTest, LaterActivationsLeaveTheSelectionAlone) {
    const QString path = dir.write("show.cue", OneCueShow("a") + OneCueShow("b"));
    auto show = Start({path});
    ASSERT_EQ(show->Cues().CurrentRow, 0);
    show->Cues().CurrentRow = 1;
    // Only the first activation picks the starting row. A later one keeps the operator's choice of
    // row 1.
    show->FormActivate();
    EXPECT_EQ(show->Cues().CurrentRow, 1);
    Stop(*show);
}

TEST_F(MainShowTest, ActivationAfterTheEditorOrPositionWindowOnlyClearsTheirFlag) {
    const QString path = dir.write("show.cue", OneCueShow("a"));
    WriteIni(QByteArray("[Settings]\nAutoOpen=1\n[CueFile]\nLast=") + path.toUtf8() + "\n");
    // The show is built by hand, without DeferredStartup, so each activation can be watched on its
    // own.
    auto show = std::make_unique<nv::MainShow>(op, nv::ProgramPaths::ForProgram(program));
    // The free OSC port goes into the ini before FormCreate, which reads the settings.
    nv::test::UseFreeOscPort(Ini());
    show->FormCreate({});
    show->State().EditActive = true;
    // Each flag set here makes one activation clear it and load nothing. The auto-opened Last file
    // arrives only on the third activation, which has no flag to consume.
    show->FormActivate();
    EXPECT_FALSE(show->State().EditActive);
    EXPECT_EQ(show->Cues().Table().RowCount(), 0);
    show->PositionWindowShown = true;
    show->FormActivate();
    EXPECT_FALSE(show->PositionWindowShown);
    EXPECT_EQ(show->Cues().Table().RowCount(), 0);
    show->FormActivate();
    EXPECT_EQ(show->Cues().Table().RowCount(), 1);
    Stop(*show);
}

TEST_F(MainShowTest, SettingsAreReadAtStartAndWrittenBackAtClose) {
    WriteIni(
        "[Settings]\nDarkColor=5\nSetMVol=0\nMasterLevel=30\nRunmode=2\nPlayKey=32\nLogging=0\n"
        "Top=10\nLeft=20\nWidth=800\nHeight=600\nKeepAlive=0\nUnknownKey=keep me\n"
        "[Mixer]\nSomething=else\n");
    auto show = Start();
    // SetMVol=0 makes the fader start at 100, whatever MasterLevel says. The close then writes 100
    // back over the 30.
    EXPECT_EQ(show->MVol.Position(), 100) << "with the master from the cue file, the fader starts at 100";
    // Runmode=2 forces the play key to 13. The saved 32 is left in the ini because the key is not
    // written in that mode.
    EXPECT_EQ(show->Options().playKey, 13) << "Num Pad forces Enter";
    // KeepAlive=0 leaves the keep-alive timer off.
    EXPECT_FALSE(show->KeepTimerActive());
    show->Options().bounds = QRect(1, 2, 3, 4);
    // A close that is not normal keeps the bounds read at start. That is why the 1,2,3,4 set above
    // never reaches the ini.
    Stop(*show, /*normal=*/false);

    nv::IniFile ini(Ini());
    // DarkColor is not passed through unchanged: 5 is read and 2 is written back.
    EXPECT_EQ(ini.ReadInteger("Settings", "DarkColor", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Settings", "PlayKey", -1), 32) << "not written in Num Pad mode";
    EXPECT_EQ(ini.ReadInteger("Settings", "Top", -1), 10) << "a maximised window keeps the saved bounds";
    EXPECT_EQ(ini.ReadInteger("Settings", "Width", -1), 800);
    EXPECT_EQ(ini.ReadInteger("Settings", "MasterLevel", -1), 100);
    // Keys and sections the program does not know survive the rewrite of the ini.
    EXPECT_EQ(ini.ReadString("Settings", "UnknownKey", ""), "keep me");
    EXPECT_EQ(ini.ReadString("Mixer", "Something", ""), "else");
    EXPECT_EQ(ini.ReadString("Settings", "KeepAlive", ""), "0");
}

TEST_F(MainShowTest, WrongTypesInTheSettingsFallBackToDefaults) {
    // A non-numeric level, a non-numeric SetMVol, control bytes and a junk line are all tolerated.
    // The level falls back to 80, and Runmode 9 is written back as read.
    WriteIni("[Settings]\nMasterLevel=loud\nSetMVol=yes\nKeepAlive=\x01\x02\nRunmode=9\n\xff\xfe junk\n");
    auto show = Start();
    EXPECT_EQ(show->MVol.Position(), 80);
    Stop(*show);
    nv::IniFile ini(Ini());
    EXPECT_EQ(ini.ReadInteger("Settings", "MasterLevel", -1), 80);
    EXPECT_EQ(ini.ReadInteger("Settings", "Runmode", -1), 9);
}

TEST_F(MainShowTest, CloseBacksUpTheShow) {
    const QString path = dir.write("show.cue", OneCueShow("a"));
    auto show = Start({path});
    Stop(*show);
    // The close makes one time-stamped copy of the show next to it.
    const QStringList backups = QDir(dir.path()).entryList({"show????????????.cue"}, QDir::Files);
    EXPECT_EQ(backups.size(), 1);
}

// A delay cue counts down when the close request comes, with the other show timers running too.
// None of them may tick afterwards: the delay's end would advance the selection of a show that is
// being torn down, the loop timer would fire a Go into it.
TEST_F(MainShowTest, CloseRequestStopsEveryShowTimer) {
    nv::CueRecord delay;
    delay.name = "wait";
    delay.file = "0";
    delay.kind = "2";
    // Two one-second delay cues. The first is started, and the second is what an early end would
    // advance to.
    delay.mixTime = 10;  // tenths: one second
    const QString path = dir.write("show.cue", nv::test::CueFileBytes({delay, delay}));
    auto show = Start({path});
    nv::ShowControl& control = show->Show();
    ASSERT_EQ(show->Cues().CurrentRow, 0);
    // Starting the first delay marks cue 0 running and leaves the selection on it while the delay
    // counts down.
    control.GoRemote();
    ASSERT_TRUE(show->Cues().Runtime().CueRunning[0]);
    ASSERT_EQ(show->Cues().CurrentRow, 0);
    ASSERT_TRUE(control.TDelay.Enabled());
    ASSERT_TRUE(control.RunTimerT.Enabled());
    control.LoopTimer.SetEnabled(true);
    control.AdvTimer1.SetEnabled(true);
    control.FadeT.SetEnabled(true);

    // FormCloseQuery alone must disable all five timers, with FormClose not yet called.
    show->FormCloseQuery();
    for (nv::TSVATimer* t :
         {&control.RunTimerT, &control.TDelay, &control.LoopTimer, &control.AdvTimer1, &control.FadeT})
        EXPECT_FALSE(t->Enabled());
    // Even a timer that something switches on again during the teardown reaches nothing.
    control.TDelay.SetEnabled(true);
    // Pumping for 1.5 s outlasts the 1 s delay. The selection and the running flag must stay as
    // they were.
    nv::test::PumpFor(1500);
    EXPECT_EQ(show->Cues().CurrentRow, 0) << "the delay's end advanced the selection";
    EXPECT_TRUE(show->Cues().Runtime().CueRunning[0]) << "the delay's end ran";
    // FormClose is called directly because Stop would run FormCloseQuery a second time.
    show->FormClose(true);
}

TEST_F(MainShowTest, AppExceptionDropsRefusedConnections) {
    auto show = Start();
    // These two socket errors are dropped without a message. Any other text is shown to the
    // operator as given.
    show->AppException("Socket Error # 10061 Connection refused.");
    show->AppException("Socket Error # 10038");
    EXPECT_TRUE(op.messages().empty());
    show->AppException("Read error on cue file record 3");
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].text, "Read error on cue file record 3");
    Stop(*show);
}

TEST_F(MainShowTest, DeviceNamesAreKeptForTheNextStart) {
    auto show = Start();
    Stop(*show);
    nv::IniFile ini(Ini());
    // The offline engine's device name is stored under Speakers so the next start can find it.
    EXPECT_EQ(ini.ReadString("Speakers", "0", ""), "Offline Stereo");
}

TEST_F(MainShowTest, MenuTogglesReachTheSettings) {
    auto show = Start();
    EXPECT_TRUE(show->KeepTimerActive());
    show->menKeepAliveClick();
    EXPECT_FALSE(show->KeepTimerActive());
    // After the File menu click, AutoOpen is expected to be saved as 1 alongside the toggled
    // KeepAlive.
    show->menFileClick();
    Stop(*show);
    nv::IniFile ini(Ini());
    EXPECT_EQ(ini.ReadString("Settings", "KeepAlive", ""), "0");
    EXPECT_EQ(ini.ReadString("Settings", "AutoOpen", ""), "1");
}

}  // namespace

namespace {

// The name is built from the kind and text, so every command cue in a test gets a distinct name.
QByteArray CommandCueBytes(const QString& kind, const QString& text, const QString& advance) {
    nv::CueRecord r;
    r.name = kind + ": " + text;
    r.file = text;
    r.kind = kind;
    r.autoAdvance = advance;
    return nv::test::CueFileBytes({r});
}

}  // namespace

TEST_F(MainShowTest, DmxChannelZeroDrivesTheShowClockWithoutAnyOutput) {
    // No DMX output in the settings; a lighting port that is not the lighting program's.
    WriteIni("[Settings]\r\nLightPort=5086\r\n");
    // Four cues: two of kind 3 with channel settings, one of kind 7 and a plain closing cue. Each
    // command cue has its advance field set to "1".
    const QString path =
        dir.write("show.cue", CommandCueBytes("3", "0@255", "1") + CommandCueBytes("3", "1@10", "1") +
                                  CommandCueBytes("7", "play 4", "1") + OneCueShow("end"));
    auto show = Start({path});
    ASSERT_EQ(show->Cues().CurrentRow, 0);
    op.Clear();
    // The channel-zero cue needs no DMX output. It starts and shows the show clock, then advances
    // to row 1 with no message.
    show->Show().Go().PlayaFile("button", false);
    EXPECT_TRUE(show->Clock().ShowTimerRunning);
    EXPECT_TRUE(show->Clock().ShowTimerShown());
    EXPECT_EQ(show->Cues().CurrentRow, 1);
    EXPECT_TRUE(op.messages().empty());

    // A cue that sets a DMX channel needs an output: it is refused and the selection stays.
    show->Show().Go().PlayaFile("button", false);
    EXPECT_EQ(op.titles(), QStringList{"DMX interface problem"});
    EXPECT_EQ(show->Cues().CurrentRow, 1);

    // The lighting kind is offered, and its cue says that nothing is connected.
    EXPECT_TRUE(show->Show().Kinds().Captions().contains("NV Lighting Cue"));
    op.Clear();
    // Merely selecting the lighting cue reports the missing connection, before any Go.
    show->SelectRow(2);
    EXPECT_EQ(op.titles(), QStringList{"Not Connected"});
    EXPECT_EQ(op.messages()[0].text, "No connection to NV Lighting!");
    show->Show().Go().PlayaFile("button", false);
    // Its Go still advances, from row 2 straight to row 3.
    EXPECT_EQ(show->Cues().CurrentRow, 3);  // nothing to wait for
    Stop(*show);
}
