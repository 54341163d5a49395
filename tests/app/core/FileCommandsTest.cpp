// The File menu's show commands over a real show core: the recent list, New, Open, the recent
// entries, Backup/Save as with and without media, and Append with its undo.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CueBytes.h"
#include "ProgramFixture.h"
#include "app/core/FileCommands.h"
#include "app/core/ListCommands.h"
#include "cuelist/RecentFiles.h"
#include "support/IniFile.h"

namespace {

using nv::CueRecord;
using FileCommandsTest = nv::test::ProgramFixture;

// Only the three fields set here differ from a default CueRecord; "0" and "2" are the file and
// kind that every plain cue in these tests uses.
CueRecord Cue(const QString& name, const QString& file = "0", const QString& kind = "2") {
    CueRecord r;
    r.name = name;
    r.file = file;
    r.kind = kind;
    return r;
}

// Numbering starts at 1, so Cues(2, "Old ") gives "Old 1" and "Old 2".
std::vector<CueRecord> Cues(int n, const QString& prefix) {
    std::vector<CueRecord> out;
    for (int i = 1; i <= n; ++i)
        out.push_back(Cue(prefix + QString::number(i)));
    return out;
}

// Reads the names back from the cue file on disk rather than from the table, so the checks see
// what was really written.
QStringList Names(nv::MainShow& show) {
    QStringList names;
    for (const CueRecord& r : show.Cues().File().ReadAll())
        names << r.name;
    return names;
}

// With a limit of 8, each Add trims the list to 8 and then puts the new entry on top. Ten adds
// therefore settle at 9 items.
TEST(RecentFilesTest, LimitMoveToTopAndCaseBlindNames) {
    nv::RecentFiles recent(8);
    for (int i = 0; i < 10; ++i)
        recent.Add(QStringLiteral("/shows/%1.cue").arg(i));
    EXPECT_EQ(recent.Items().size(), 9) << "the limit is applied before the new entry goes in";
    EXPECT_EQ(recent.Items().first(), "/shows/9.cue");
    // Adding a path that is already listed moves it to the top. No second copy is made, so the
    // size stays 9.
    recent.Add("/shows/5.cue");
    EXPECT_EQ(recent.Items().size(), 9);
    EXPECT_EQ(recent.Items().first(), "/shows/5.cue");
    EXPECT_EQ(recent.Items().count("/shows/5.cue"), 1);

    nv::RecentFiles windows(8);
    // Names are compared without regard to case. The later spelling replaces the earlier one
    // instead of standing beside it.
    windows.Add("C:\\A.CUE");
    windows.Add("c:\\a.cue");
    EXPECT_EQ(windows.Items(), QStringList{"c:\\a.cue"});
    // SetItems drops empty strings and case-blind duplicates. The first occurrence wins, so "x" is
    // kept and "X" is dropped.
    windows.SetItems({"x", "", "X", "y"});
    EXPECT_EQ(windows.Items(), (QStringList{"x", "y"}));

    nv::RecentFiles unlimited(0);
    for (int i = 0; i < 20; ++i)
        unlimited.Add(QString::number(i));
    EXPECT_EQ(unlimited.Items().size(), 20) << "a limit of 0 keeps every entry";

    // Index 0 gives the caption "1", and an ampersand is doubled so the menu shows it literally.
    // Index 10 gives "B", so captions past the digits continue in letters.
    EXPECT_EQ(nv::RecentFiles::MenuCaption(0, "/a/Rock & Roll.cue"), "1 - /a/Rock && Roll.cue");
    EXPECT_EQ(nv::RecentFiles::MenuCaption(10, "/b.cue"), "B - /b.cue");
}

TEST_F(FileCommandsTest, NewShowIsCreatedEmptyAndCurrentButNeverOverAnExistingFile) {
    const QString first = dir.write("first.cue", nv::test::CueFileBytes(Cues(2, "Old ")));
    auto show = Start({first});
    bool editorAsked = false;
    show->Files().onNewShow = [&] { editorAsked = true; };

    // A name that exists: nothing is created, the current show stays.
    const QString taken = dir.write("taken.cue", "keep me");
    // The first question is answered No, so no folder is asked for and the dialog goes straight to
    // the name. An existing name is refused with "Duplicate file name".
    op.Answer(nv::mbNo);
    op.AnswerFiles({taken});
    show->Files().NewShow();
    EXPECT_EQ(op.titles().last(), "Duplicate file name");
    EXPECT_EQ(nv::test::TempDir::read(taken), "keep me");
    EXPECT_EQ(Names(*show), (QStringList{"Old 1", "Old 2"}));
    EXPECT_FALSE(editorAsked);

    // A new folder first, then the name.
    QDir(dir.path()).mkpath("new");
    // Yes asks for a folder first. The two queued file answers then go to the folder dialog and
    // the name dialog, in that order.
    op.Answer(nv::mbYes);
    op.AnswerFiles({dir.file("new")});
    op.AnswerFiles({dir.file("new/play.cue")});
    show->Files().NewShow();
    // op is not cleared between the two calls, so the questions pile up: [0] is the first call's
    // name question, [1] the folder and [2] the name.
    ASSERT_GE(op.fileQuestions().size(), 3u);
    EXPECT_EQ(op.fileQuestions()[1].kind, nv::FileChoice::Folder);
    EXPECT_EQ(op.fileQuestions()[2].title, "Enter new File Name");
    EXPECT_EQ(op.fileQuestions()[2].folder, dir.file("new"));
    EXPECT_TRUE(editorAsked);
    EXPECT_EQ(QFileInfo(show->Cues().CueFileName).fileName(), "play.cue");
    EXPECT_TRUE(show->Cues().File().IsOpen());
    EXPECT_EQ(show->Cues().File().Count(), 0);
    EXPECT_EQ(op.caption(), "Norvane Veltra Plus - using play.cue");
    // The new show goes on top of the recent list, and the show it replaced comes second. Both are
    // stored as absolute paths.
    EXPECT_EQ(show->Files().Recent().Items(),
              (QStringList{QFileInfo(dir.file("new/play.cue")).absoluteFilePath(),
                           QFileInfo(first).absoluteFilePath()}));
    Stop(*show);
    EXPECT_FALSE(QFile::exists(dir.file("new/play.cue"))) << "a show left without a cue is not kept";
}

TEST_F(FileCommandsTest, OpenLeavesABackupAndTheRecentListSurvivesTheRestart) {
    const QString a = dir.write("a.cue", nv::test::CueFileBytes(Cues(3, "A")));
    const QString b = dir.write("b.cue", nv::test::CueFileBytes(Cues(2, "B")));
    auto show = Start({a});
    op.AnswerFiles({b});
    show->Files().OpenChosen();
    EXPECT_EQ(Names(*show), (QStringList{"B1", "B2"}));
    EXPECT_EQ(show->Show().CurrentRow(), 0);
    // Twelve single-character wildcards after the base name match the time-stamped copy that
    // opening b makes of a.
    const QStringList backups = QDir(dir.path()).entryList({"a????????????.cue"}, QDir::Files);
    ASSERT_EQ(backups.size(), 1) << "leaving a show makes its time-stamped copy";
    EXPECT_EQ(nv::test::TempDir::read(dir.file(backups.first())), nv::test::TempDir::read(a));
    EXPECT_EQ(show->Files().Recent().Items(),
              (QStringList{QFileInfo(b).absoluteFilePath(), QFileInfo(a).absoluteFilePath()}));
    Stop(*show);

    // The same program folder is used again, so the recent list written at the last Stop is read
    // back here.
    auto again = Start();
    EXPECT_EQ(again->Files().Recent().Items().size(), 2);
    // A recent entry whose file went away is reported, dropped, and the current show read again.
    QFile::remove(a);
    op.Clear();
    // Index 1 is a, since b went on top when it was opened.
    again->Files().OpenRecent(1);
    ASSERT_FALSE(op.messages().empty());
    EXPECT_EQ(op.messages()[0].title, "Could not Open");
    EXPECT_EQ(op.messages()[0].text, "Unable to find the file\r\n" + QFileInfo(a).absoluteFilePath() + ".");
    EXPECT_EQ(again->Files().Recent().Items().count(QFileInfo(a).absoluteFilePath()), 0);
    Stop(*again);
}

TEST_F(FileCommandsTest, BackupWithMediaCopiesThemAndNamesThemByFileName) {
    QDir(dir.path()).mkpath("snd");
    dir.write("snd/hit.wav", "RIFF-not-really");
    std::vector<CueRecord> records = {Cue("hit", dir.file("snd/hit.wav") + ";2"),
                                      Cue("midi", "90 3C 40", "6"), Cue("gone", dir.file("snd/missing.wav")),
                                      Cue("control", "1")};
    const QString showPath = dir.write("show.cue", nv::test::CueFileBytes(records));
    auto show = Start({showPath});

    // Choosing the open show's own path as the backup target is refused with "File Name Error".
    op.Answer(nv::mbNo);
    op.AnswerFiles({showPath});
    show->Files().BackupSaveAs();
    EXPECT_EQ(op.titles().last(), "File Name Error");

    op.Clear();
    op.Answer(nv::mbYes);
    // The "copy" folder does not exist yet. The backup creates it and puts the copied media beside
    // the new show file.
    op.AnswerFiles({dir.file("copy/show backup.cue")});
    show->Files().BackupSaveAs();
    nv::CueFile copy;
    ASSERT_TRUE(copy.Open(dir.file("copy/show backup.cue")));
    const auto saved = copy.ReadAll();
    ASSERT_EQ(saved.size(), 4u);
    // The copied file is referred to by its bare name, and the ";2" suffix stays after it.
    EXPECT_EQ(saved[0].file, "hit.wav;2");
    EXPECT_EQ(saved[1].file, "90 3C 40") << "a command is no file to copy";
    EXPECT_EQ(saved[2].file, dir.file("snd/missing.wav")) << "a file not copied keeps its name";
    EXPECT_EQ(saved[3].file, "1");
    EXPECT_EQ(nv::test::TempDir::read(dir.file("copy/hit.wav")), "RIFF-not-really");
    EXPECT_TRUE(op.titles().contains("Backup incomplete"));
    EXPECT_EQ(show->Cues().CueFileName, QFileInfo(showPath).absoluteFilePath()) << "the show stays current";
    EXPECT_EQ(show->Cues().File().ReadAll(), records) << "the show itself is untouched";
    Stop(*show);
}

TEST_F(FileCommandsTest, AppendKeepsReferencesAsTheyWereAndUndoGivesTheFileBack) {
    std::vector<CueRecord> five = Cues(5, "Main ");
    // The third cue's file "2" is a row reference. After the append puts it at row 8, it must
    // still read "2".
    std::vector<CueRecord> three = {Cue("X1"), Cue("X2"), Cue("Go to 2", "2", "7")};
    const QString main = dir.write("main.cue", nv::test::CueFileBytes(five));
    const QString other = dir.write("other.cue", nv::test::CueFileBytes(three));
    // A file of filler bytes with no valid show content, used to check that Append rejects it.
    dir.write("foreign.cue", QByteArray(416, 'Z'));
    auto show = Start({main});
    const QByteArray original = nv::test::TempDir::read(main);

    op.AnswerFiles({dir.file("foreign.cue")});
    show->Files().Append();
    // A rejected append leaves the show's file byte for byte as it was.
    EXPECT_EQ(op.titles().last(), "Norvane file mismatch");
    EXPECT_EQ(nv::test::TempDir::read(main), original);

    op.AnswerFiles({other});
    show->Files().Append();
    const auto after = show->Cues().File().ReadAll();
    // The five existing records plus the three appended ones make eight.
    ASSERT_EQ(after.size(), 8u);
    EXPECT_EQ(after[7].file, "2") << "appended references are not moved";
    EXPECT_EQ(show->Show().RowCount(), 8);

    // Appended to itself: the copy stops after the records it held when asked.
    op.AnswerFiles({main});
    // The show held 8 records when asked, so exactly 8 are copied and the count doubles to 16. The
    // copy does not read on into its own new records.
    show->Files().Append();
    EXPECT_EQ(show->Cues().File().Count(), 16);

    // Two undos restore the original bytes and 5 rows. This also shows the refused append added no
    // undo step, or a single append would remain.
    show->List().Undo();
    show->List().Undo();
    EXPECT_EQ(nv::test::TempDir::read(main), original);
    EXPECT_EQ(show->Show().RowCount(), 5);
    Stop(*show);
}

}  // namespace
