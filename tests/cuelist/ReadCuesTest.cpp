/*
 * Drives CueList::ReadCues against show files written into a temporary folder, and checks the cue
 * table, the grid, runtime lookups, the master fader and the messages the scripted operator
 * records. ShowFixture supplies the folder, the cue list, the operator with queued answers, and
 * helpers that touch media files and write shows from CueRecords. The cases cover normal loads,
 * missing-media questions answered Yes, No or Cancel, show files that are rejected, empty or
 * partial, and upgrades of the legacy layout with a copy kept beside the file. The last cases
 * check a load started from inside a question, the descriptor opened for checking being the one
 * the load reads, status pictures, and the order of observer callbacks.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>

#include "ShowFixture.h"
#include "cuelist/CueFormat.h"
#include "support/Log.h"

using namespace nv;
using nv::test::SoundCue;

namespace {

class ReadCuesTest : public nv::test::ShowFixture {};

// The two cues share hot key 3, and the later row wins HotKeyRows. Kind "0" becomes "2" in the
// table. The Windows colour 0x0000FF reaches the grid with its bytes swapped, as 0xFF0000.
// CueCallKey is the lower-cased name, or only the part before '-', so "S1-Intro" gives "s1".
TEST_F(ReadCuesTest, LoadsRowsIntoTableGridAndRuntime) {
    Touch("a.wav");
    Touch("b.wav");
    CueRecord first = SoundCue("S1-Intro", "a.wav");
    first.hotKey = 3;
    first.textColor = 0x0000FF;  // red as a Windows colour
    CueRecord second = SoundCue("Outro", "b.wav");
    second.hotKey = 3;
    second.kind = "0";  // an older sound kind
    const QString path = WriteShow("show.cue", {first, second});

    // ReadCues makes the show's folder the current directory, so relative media names such as
    // a.wav are checked there.
    cues.ReadCues(path);

    EXPECT_TRUE(op.messages().empty()) << qPrintable(op.titles().join(", "));
    ASSERT_EQ(cues.Table().RowCount(), 2);
    EXPECT_EQ(cues.Grid().RowCount(), 2);
    EXPECT_EQ(cues.LastRow, 1);
    EXPECT_EQ(cues.Grid().Cell(0, 1).text, "2");
    EXPECT_EQ(cues.CueName(0), "S1-Intro");
    EXPECT_EQ(cues.Runtime().CueCallKey[0], "s1");
    EXPECT_EQ(cues.Runtime().CueCallKey[1], "outro");
    EXPECT_EQ(cues.Table()[CueCol::Kind][1], "2");
    EXPECT_EQ(cues.Grid().Cell(1, 1).background, 0x0000FFu) << "old sound kinds get the blue strip";
    EXPECT_EQ(cues.Grid().Cell(2, 0).foreground, 0xFF0000u);
    EXPECT_EQ(cues.HotKeyRows[3], 1) << "the later of two cues with one hot key wins";
    EXPECT_EQ(cues.Grid().Cell(5, 0).text, "F3");
    EXPECT_EQ(cues.Table()[CueCol::TimeLine][0], "0");
    EXPECT_EQ(cues.Table()[CueCol::StartLeft][0], "80");
    EXPECT_TRUE(cues.CueFileReady);
    EXPECT_FALSE(cues.Reading);
    EXPECT_EQ(cues.CueFileName, QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(QDir::currentPath(), QFileInfo(path).absolutePath()) << "relative cue files resolve here";
    EXPECT_EQ(op.caption(), "Norvane Veltra Plus - using show.cue");
    EXPECT_TRUE(op.cueListEnabled());
    EXPECT_EQ(cues.CFilesize(), 2);
}

// A clock trigger (timeLineCue 0) shows its spot split by 60, so 125 becomes "2:05", and its
// TimeLine column reads "-1" for true; a cue trigger shows the plain number. A NaN spot and an
// infinite start time show "0", while the finite 1e300 stop time is kept as "1E300".
TEST_F(ReadCuesTest, TimeLineSpotTextDependsOnTheTrigger) {
    CueRecord clock = SoundCue("clock", "0");
    clock.timeLine = true;
    clock.timeLineCue = 0;
    clock.timeLineSpot = 125;
    CueRecord onCue = SoundCue("on cue 4", "0");
    onCue.timeLineCue = 4;
    onCue.timeLineSpot = 12.5f;
    CueRecord broken = SoundCue("nan times", "0");
    broken.timeLineCue = 0;
    broken.timeLineSpot = std::numeric_limits<float>::quiet_NaN();
    broken.startTime = std::numeric_limits<double>::infinity();
    broken.stopTime = 1e300;
    cues.ReadCues(WriteShow("t.cue", {clock, onCue, broken}));

    const auto& t = cues.Table();
    EXPECT_EQ(t[CueCol::TimeLineSpot][0], "2:05");
    EXPECT_EQ(t[CueCol::TimeLine][0], "-1");
    EXPECT_EQ(t[CueCol::TimeLineSpot][1], "12.5");
    EXPECT_EQ(t[CueCol::TimeLineSpot][2], "0");
    EXPECT_EQ(t[CueCol::StartTime][2], "0");
    EXPECT_EQ(t[CueCol::StopTime][2], "1E300");
    EXPECT_EQ(cues.Grid().Cell(5, 0).picture, 7);
}

// File texts "0" and "1" raise no missing-file question; the "0" row gets the orange strip in
// column 1, while the "1" row gets blue.
TEST_F(ReadCuesTest, ControlCuesAreOrangeAndNotCheckedAsFiles) {
    cues.ReadCues(WriteShow("c.cue", {SoundCue("stop it", "0"), SoundCue("act on 1", "1")}));
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(cues.Grid().Cell(1, 0).background, 0xF97600u);
    EXPECT_EQ(cues.Grid().Cell(1, 1).background, 0x0000FFu);
    EXPECT_EQ(cues.Grid().Cell(5, 0).picture, 2);
}

// For kind "8", a file text that is relative and not a number gets CueFolder in front, parameters
// included; Windows-absolute, POSIX-absolute and numeric texts stay as written.
TEST_F(ReadCuesTest, NetworkVideoFilesBecomeAbsolute) {
    auto video = [](const char* file) {
        CueRecord r = SoundCue("v", file);
        r.kind = "8";
        return r;
    };
    cues.ReadCues(
        WriteShow("v.cue", {video("clip.mp4;0,100"), video("C:\\x.mp4"), video("3"), video("/srv/y.mp4")}));
    const auto& t = cues.Table();
    EXPECT_EQ(t[CueCol::File][0], cues.CueFolder + "clip.mp4;0,100");
    EXPECT_EQ(t[CueCol::File][1], "C:\\x.mp4");
    EXPECT_EQ(t[CueCol::File][2], "3");
    EXPECT_EQ(t[CueCol::File][3], "/srv/y.mp4");
    EXPECT_TRUE(cues.CueFolder.endsWith('/'));
}

// The file check accepts backslashes and a different letter case, so sounds\intro.wav finds
// Sounds/Intro.WAV.
TEST_F(ReadCuesTest, WindowsPathsAndCaseStillFindTheFile) {
    QDir(dir.path()).mkpath("Sounds");
    Touch("Sounds/Intro.WAV");
    cues.ReadCues(WriteShow("w.cue", {SoundCue("a", "sounds\\intro.wav")}));
    EXPECT_TRUE(op.messages().empty()) << qPrintable(op.titles().join(", "));
}

// Ten cues whose media all exist except m5.wav.
TEST_F(ReadCuesTest, MissingFileAnswers) {
    std::vector<CueRecord> records;
    for (int i = 1; i <= 10; ++i)
        records.push_back(SoundCue(QString("cue %1").arg(i), QString("m%1.wav").arg(i)));
    for (int i = 1; i <= 10; ++i)
        if (i != 5) Touch(QString("m%1.wav").arg(i));
    const QString path = WriteShow("m.cue", records);

    // No at cue 5: the rows after it stay empty, the grid keeps every row.
    op.Answer(mbNo);
    cues.ReadCues(path);
    // Exactly one question is asked, naming the missing file and its 1-based cue number and
    // offering Yes, No and Cancel.
    ASSERT_EQ(op.messages().size(), 1u);
    const OperatorMessage& m = op.messages()[0];
    EXPECT_EQ(m.title, "Missing Sound File");
    EXPECT_EQ(m.text,
              "Unable to find file:\n\rm5.wav\n\rfor Cue # 5\n\n\rShould loading continue?\n\r(Cancel to "
              "stop checking)");
    EXPECT_EQ(m.buttons, mbYes | mbNo | mbCancel);
    EXPECT_EQ(cues.Grid().RowCount(), 10);
    EXPECT_EQ(cues.Table()[CueCol::File][4], "m5.wav");
    // After No the rows after cue 5 keep their grid rows but have empty file texts in the table;
    // the missing cue's own row keeps its text.
    for (int row = 5; row < 10; ++row)
        EXPECT_TRUE(cues.Table()[CueCol::File][row].isEmpty()) << row;
    EXPECT_TRUE(cues.CueFileReady);
    EXPECT_EQ(op.caption(), "Norvane Veltra Plus - using m.cue");

    // Yes: loading goes on and the note is logged while logging is on; with logging off no log
    // file is made at all (the operator had the question).
    QFile::remove("LogFile.txt");
    // The log level is saved and put back around the two Yes runs, so later tests see the original
    // level.
    const int level = LogLevel();
    SetLogLevel(0);
    op.Clear();
    op.Answer(mbYes);
    cues.ReadCues(path);
    // LogFile.txt is relative to the current directory, which the earlier load set to the show
    // folder; at level 0 the Yes run must not create it.
    EXPECT_FALSE(QFile::exists("LogFile.txt"));
    SetLogLevel(1);
    op.Clear();
    op.Answer(mbYes);
    cues.ReadCues(path);
    SetLogLevel(level);
    EXPECT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(cues.Table()[CueCol::File][9], "m10.wav");
    QFile log("LogFile.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The logged note starts with "File,Cue,Home,Here:" followed by the missing name.
    EXPECT_TRUE(log.readAll().contains("File,Cue,Home,Here: m5.wav "));
}

// Cancel stops the question for the second missing file in the same load and sets
// StopMissingCheck, and the file text stays, unlike after No; the next load asks again.
TEST_F(ReadCuesTest, CancelStopsCheckingForThisLoad) {
    const QString path = WriteShow("x.cue", {SoundCue("a", "gone1.wav"), SoundCue("b", "gone2.wav")});
    op.Answer(mbCancel);
    cues.ReadCues(path);
    EXPECT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(cues.Table()[CueCol::File][1], "gone2.wav");
    EXPECT_TRUE(cues.StopMissingCheck);

    op.Clear();
    op.Answer(mbCancel);
    cues.ReadCues(path);
    EXPECT_EQ(op.messages().size(), 1u) << "each load checks afresh";
}

TEST_F(ReadCuesTest, InternetStreamsAreNotChecked) {
    cues.ReadCues(WriteShow("s.cue", {SoundCue("radio", "http://radio.example.COM/live")}));
    EXPECT_TRUE(op.messages().empty());
}

// A show file that does not exist gives an error message, clears CueFileName, shows "No File" in
// the caption and disables the cue list, while CueFileReady still ends true.
TEST_F(ReadCuesTest, MissingShowFile) {
    cues.ReadCues(dir.file("nope.cue"));
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].title, "Loading Cue File error");
    EXPECT_EQ(op.messages()[0].text,
              "Could not find the Cue file. Please use the menu option to locate your file.");
    EXPECT_EQ(op.messages()[0].kind, MsgKind::Error);
    EXPECT_TRUE(cues.CueFileName.isEmpty());
    EXPECT_EQ(op.caption(), "Norvane Veltra Plus - using No File");
    EXPECT_FALSE(op.cueListEnabled());
    EXPECT_TRUE(cues.CueFileReady);
}

// A folder with a .cue name is reported like a missing file and is left in place.
TEST_F(ReadCuesTest, FolderGivenAsShowFile) {
    QDir(dir.path()).mkpath("folder.cue");
    cues.ReadCues(dir.file("folder.cue"));
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].title, "Loading Cue File error");
    EXPECT_TRUE(QFileInfo(dir.file("folder.cue")).isDir());
}

// A zero-byte show is reported and deleted, and the show loaded before it is dropped too: the grid
// is empty, there is no file name and the file is closed.
TEST_F(ReadCuesTest, EmptyFileIsReportedAndDeleted) {
    cues.ReadCues(WriteShow("first.cue", {SoundCue("one", "0")}));
    const QString empty = dir.write("empty.cue", {});
    cues.ReadCues(empty);
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(
        op.messages()[0].text,
        "The Cue file has no cues! It will now be deleted to enable proper creation with at least one cue.");
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_EQ(cues.Grid().RowCount(), 0);
    EXPECT_EQ(cues.LastRow, 0);
    EXPECT_TRUE(cues.CueFileName.isEmpty());
    EXPECT_FALSE(cues.File().IsOpen());
    EXPECT_TRUE(cues.CueFileReady);
}

// Each of these is rejected as an earlier version: a record with power command "5", 100 bytes of
// filler, and a record whose start time is NaN. Each file is left byte for byte, and the show
// loaded first stays loaded, with its file still open.
TEST_F(ReadCuesTest, RejectedFilesKeepTheLoadedShowAndAreNotChanged) {
    const QString good = WriteShow("good.cue", {SoundCue("kept", "0")});
    cues.ReadCues(good);

    CueRecord alien = SoundCue("alien", "0");
    alien.powerCommand = "5";
    const QByteArray garbage(100, '\x5A');
    const std::pair<QString, QByteArray> bad[] = {
        {"power.cue", nv::test::CueFileBytes({alien})},
        {"short.cue", garbage},
        {"nan.cue",
         [] {
             CueRecord r = SoundCue("x", "0");
             r.startTime = std::nan("");
             return nv::test::CueFileBytes({r});
         }()},
    };
    for (const auto& [name, bytes] : bad) {
        op.Clear();
        const QString path = dir.write(name, bytes);
        cues.ReadCues(path);
        ASSERT_EQ(op.messages().size(), 1u) << qPrintable(name);
        EXPECT_EQ(op.messages()[0].title, "Norvane file mismatch");
        EXPECT_EQ(op.messages()[0].text,
                  "Cue file appears to be from an earlier version. Please import it before use.");
        EXPECT_EQ(nv::test::TempDir::read(path), bytes) << qPrintable(name);
        EXPECT_EQ(cues.CueName(0), "kept");
        EXPECT_EQ(cues.CueFileName, QFileInfo(good).absoluteFilePath());
        EXPECT_TRUE(cues.File().IsOpen()) << "the loaded show stays writable";
        EXPECT_TRUE(cues.CueFileReady);
    }
}

// The 100 bytes after three whole records are dropped, and both the table and CFilesize count 3.
TEST_F(ReadCuesTest, PartialLastRecordIsIgnored) {
    QByteArray bytes = nv::test::CueFileBytes({SoundCue("a", "0"), SoundCue("b", "0"), SoundCue("c", "0")});
    bytes.append(QByteArray(100, '\x11'));
    cues.ReadCues(dir.write("p.cue", bytes));
    EXPECT_EQ(cues.Table().RowCount(), 3);
    EXPECT_EQ(cues.CFilesize(), 3);
}

// Encodes each record in today's layout but keeps only the first kLegacyCueRecordSize bytes of it;
// timeLineSpot holds the index, so the last record can be recognised after the upgrade.
QByteArray LegacyFile(int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        CueRecord r = SoundCue(QString("Old %1").arg(i + 1), "0");
        r.timeLineSpot = float(i);
        const auto b = EncodeCueRecord(r);
        out.append(reinterpret_cast<const char*>(b.data()), kLegacyCueRecordSize);
    }
    return out;
}

// The legacy file is rewritten in place as 416-byte records, and the original bytes are copied to
// old.313 beside it. Mode 0664 must carry over to both files, as must owner and group, which can
// only be checked as root because chown needs it. The folder must end up with exactly these two
// files, and startTime, absent from the old layout, must read "0".
TEST_F(ReadCuesTest, OlderFormatIsUpgradedWithACopyBeside) {
    const QByteArray old = LegacyFile(100);
    const QString path = dir.write("old.cue", old);
    // A show shared with the stage manager's group keeps being shared after the upgrade.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4321, 4322), 0);
    }
    cues.ReadCues(path);

    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].title, "Norvane file updated");
    EXPECT_EQ(op.messages()[0].text,
              "Cue file was from an earlier version. It has been updated.\n\rYou may want to edit each cue "
              "to check.");
    EXPECT_EQ(QFileInfo(path).size(), 100 * 416);
    EXPECT_EQ(nv::test::TempDir::read(dir.file("old.313")), old);
    ASSERT_EQ(cues.Table().RowCount(), 100);
    EXPECT_EQ(cues.CueName(99), "Old 100");
    EXPECT_EQ(cues.Table()[CueCol::TimeLineSpot][99], "99");
    EXPECT_EQ(cues.Table()[CueCol::StartTime][99], "0");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"old.313", "old.cue"}))
        << "no stray upgrade file";
    for (const QString& f : {path, dir.file("old.313")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0664u) << qPrintable(f);
        if (root) {
            EXPECT_EQ(st.st_uid, 4321u) << qPrintable(f);
            EXPECT_EQ(st.st_gid, 4322u) << qPrintable(f);
        }
    }
}

// A current file whose first cue starts at a time that needs an exponent in five digits (a video
// cue a few hours in, or a tiny offset) is loaded as it is: its length is whole 416-byte records.
TEST_F(ReadCuesTest, CurrentFileWithAnExponentStartTimeIsNotUpgraded) {
    // A large start time and a tiny one are tried in turn; the file length of 3 × 416 has to mark
    // the file as current, so no .313 copy appears and the bytes stay as they are.
    for (const double start : {123456.0, 1.0e6, 1.0e-6}) {
        SCOPED_TRACE(start);
        op.Clear();
        CueRecord first = SoundCue("video", "0");
        first.startTime = start;
        const QByteArray bytes =
            nv::test::CueFileBytes({first, SoundCue("second", "0"), SoundCue("third", "0")});
        const QString path = dir.write("long.cue", bytes);
        cues.ReadCues(path);
        EXPECT_TRUE(op.messages().empty()) << qPrintable(op.titles().join(", "));
        EXPECT_EQ(nv::test::TempDir::read(path), bytes);
        EXPECT_FALSE(QFile::exists(dir.file("long.313")));
        ASSERT_EQ(cues.Table().RowCount(), 3);
        EXPECT_EQ(cues.CueName(1), "second");
        EXPECT_EQ(cues.CueName(2), "third");
        EXPECT_TRUE(cues.Table()[CueCol::StartTime][0].contains('E')) << "the start time is kept, not zeroed";
    }
}

// Between the checks and the load the file must not be opened a second time: that open can fail
// (here: no file handle left), and the failure used to read as a file without cues, which was
// then deleted.
class HandleStarvingObserver : public nv::CueLoadObserver {
  public:
    // Finds the lowest free descriptor by dup and close, then lowers the soft RLIMIT_NOFILE to
    // that number; if it is 7, descriptors 0 to 6 stay usable and no new one can be opened until
    // Restore.
    void CueFileOpening() override {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(lowestFree);
        // starved records whether the limit really was lowered, so Restore only resets it in that
        // case.
        starved = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    // Lifts the limit as the load ends, before the test reads the file itself.
    void CueLoadFinished() override { Restore(); }
    // Restores the saved limit and clears starved, so a second call does nothing.
    void Restore() {
        if (starved) ::setrlimit(RLIMIT_NOFILE, &saved);
        starved = false;
    }
    rlimit saved{};
    bool starved = false;
};

// The load must read the descriptor opened before the limit fell; the extra Restore after ReadCues
// does nothing if CueLoadFinished has already run.
TEST_F(ReadCuesTest, ShowIsLoadedFromTheHandleThatWasChecked) {
    const QByteArray bytes = nv::test::CueFileBytes({SoundCue("one", "0"), SoundCue("two", "0")});
    const QString path = dir.write("busy.cue", bytes);
    HandleStarvingObserver starve;
    cues.AddObserver(&starve);
    cues.ReadCues(path);
    starve.Restore();
    cues.RemoveObserver(&starve);

    EXPECT_TRUE(op.messages().empty()) << qPrintable(op.titles().join(", "));
    EXPECT_EQ(nv::test::TempDir::read(path), bytes);
    ASSERT_EQ(cues.Table().RowCount(), 2);
    EXPECT_EQ(cues.CueName(1), "two");
    EXPECT_TRUE(cues.File().IsOpen());
    EXPECT_EQ(cues.CFilesize(), 2);
}

// A one-record legacy file must not be taken for an empty show: it becomes a single 416-byte
// record.
TEST_F(ReadCuesTest, OlderFileWithOneCueIsUpgradedNotDeleted) {
    const QString path = dir.write("one.cue", LegacyFile(1));
    cues.ReadCues(path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 416);
    ASSERT_EQ(cues.Table().RowCount(), 1);
    EXPECT_EQ(cues.CueName(0), "Old 1");
}

// A question inside a load runs a nested event loop, from which a second load may be started;
// that second load must leave the first one's table alone.
class ReentrantOperator : public nv::test::ScriptedOperator {
  public:
    // Runs the hook before answering, so a question raised inside ReadCues starts another ReadCues
    // while the first is still running.
    MsgButton ShowMessage(const OperatorMessage& m) override {
        if (onQuestion) onQuestion();
        return ScriptedOperator::ShowMessage(m);
    }
    std::function<void()> onQuestion;
};

// The nested load of other.cue must return at once: the table still holds a and b, and the
// missing-file question is the only message shown. The current directory is put back afterwards
// because ReadCues changes it.
TEST(ReadCuesReentry, LoadStartedDuringALoadReturnsAtOnce) {
    nv::test::TempDir dir;
    ReentrantOperator op;
    Fader master{0, 100, 80};
    CueList cues(op, master, {});
    const QString other = dir.write("other.cue", nv::test::CueFileBytes({SoundCue("other", "0")}));
    const QString show =
        dir.write("show.cue", nv::test::CueFileBytes({SoundCue("a", "missing.wav"), SoundCue("b", "0")}));
    op.onQuestion = [&] { cues.ReadCues(other); };
    const QString start = QDir::currentPath();
    cues.ReadCues(show);
    QDir::setCurrent(start);
    EXPECT_EQ(cues.Table().RowCount(), 2);
    EXPECT_EQ(cues.CueName(1), "b");
    EXPECT_EQ(op.messages().size(), 1u);
}

TEST_F(ReadCuesTest, StatusPicturesFollowTheCueSettings) {
    struct Case {
        const char* kind;
        const char* adv;
        const char* crossFade;
        const char* autoPlay;
        const char* action;
        int runMode;
        int picture;
    } cases[] = {
        {"2", "0", "0", "0", "0", 0, -1},   {"2", "2", "0", "0", "0", 0, 6}, {"2", "2", "1", "0", "0", 0, 0},
        {"4", "0", "1", "0", "0", 0, 1},    {"2", "0", "0", "0", "5", 0, 2}, {"2", "0", "0", "0", "5", 3, 3},
        {"2", "0", "0", "1", "5", 0, 4},    {"2", "0", "0", "1", "0", 3, 5}, {"6", "5", "0", "1", "0", 0, 8},
        {"3", "11", "0", "0", "0", 0, 8},   {"2", "5", "0", "1", "0", 0, 9}, {"10", "5", "0", "0", "0", 0, 9},
        {"10", "11", "0", "0", "0", 0, -1},
    };
    for (const auto& c : cases) {
        CueRecord r = SoundCue("x", "3");
        r.kind = c.kind;
        r.autoAdvance = c.adv;
        r.crossFade = c.crossFade;
        r.autoPlay = c.autoPlay;
        r.action = c.action;
        cues.SetRunMode(c.runMode);
        cues.ReadCues(WriteShow("pic.cue", {r}));
        EXPECT_EQ(cues.Grid().Cell(5, 0).picture, c.picture)
            << "kind " << c.kind << " adv " << c.adv << " xfade " << c.crossFade << " autoplay " << c.autoPlay
            << " action " << c.action << " mode " << c.runMode;
    }
}

// By default a load leaves the master at 80. After SetMasterFromProgramStart(false), a load raises
// it to the loudest cue, 95, and the cue at 10 does not lower it.
TEST_F(ReadCuesTest, MasterFollowsCuesOnlyWhenSetFromTheCueFile) {
    CueRecord loud = SoundCue("loud", "0");
    loud.masterLevel = 95;
    CueRecord quiet = SoundCue("quiet", "0");
    quiet.masterLevel = 10;
    const QString path = WriteShow("mv.cue", {loud, quiet});
    cues.ReadCues(path);
    EXPECT_EQ(master.Position(), 80);
    cues.SetMasterFromProgramStart(false);
    cues.ReadCues(path);
    EXPECT_EQ(master.Position(), 95) << "raised to the highest cue, never lowered";
}

// The trailing space in the power command is trimmed to "1A" in the table and sets HasPowerCues; a
// kind "5" cue asks for the second video player and not the main one.
TEST_F(ReadCuesTest, PowerCuesAreFlaggedAndVideoCuesAskForPlayers) {
    CueRecord power = SoundCue("power", "0");
    power.powerCommand = "1A ";
    CueRecord video = SoundCue("video", "v.mp4;0,10");
    video.kind = "5";
    cues.ReadCues(WriteShow("pw.cue", {power, video}));
    EXPECT_TRUE(cues.HasPowerCues);
    EXPECT_EQ(cues.Table()[CueCol::PowerCommand][0], "1A");
    EXPECT_TRUE(cues.NeedsSecondVideo);
    EXPECT_FALSE(cues.NeedsMainVideo);
}

// Keeps each callback's name in the order CueList makes the calls.
struct RecordingObserver : CueLoadObserver {
    void CueLoadStarting() override { calls << "starting"; }
    void CueFileOpening() override { calls << "opening"; }
    void CueLoadFinished() override { calls << "finished"; }
    QStringList calls;
};

// A full load reports starting, opening and finished in that order; a show file that cannot be
// found stops after starting, with neither opening nor finished.
TEST_F(ReadCuesTest, ObserversSeeEachStageOfALoad) {
    RecordingObserver o;
    cues.AddObserver(&o);
    cues.ReadCues(WriteShow("o.cue", {SoundCue("a", "0")}));
    EXPECT_EQ(o.calls, QStringList({"starting", "opening", "finished"}));
    o.calls.clear();
    cues.ReadCues(dir.file("missing.cue"));
    EXPECT_EQ(o.calls, QStringList({"starting"})) << "a failed load never stops the running show";
}

}  // namespace
