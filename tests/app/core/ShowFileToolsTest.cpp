// The File menu's import, export and collection commands on a real show, the operator answering
// through the scripted port.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "CueBytes.h"
#include "FreePort.h"
#include "ScriptedOperator.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "app/core/FileCommands.h"
#include "app/core/ListCommands.h"
#include "app/core/MainShow.h"
#include "app/core/ShowFileTools.h"
#include "audio/engine/Engine.h"
#include "cuelist/CueFile.h"
#include "editor/CueEditor.h"

namespace {

using nv::test::TempDir;

// Like the shared program fixture, but the show is built once in the constructor and a
// ShowFileTools is kept over it.
class ShowFileToolsTest : public ::testing::Test {
  protected:
    ShowFileToolsTest() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "test";
            static char* argv[] = {arg0, nullptr};
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        }
        audio::EngineOptions engine;
        engine.offline = true;
        audio::ResetEngine(engine);
        QDir(dir.path()).mkpath("program");
        dir.write("program/norvane", "");
        show = std::make_unique<nv::MainShow>(op, nv::ProgramPaths::ForProgram(dir.file("program/norvane")));
        nv::test::UseFreeOscPort(dir.file("program/norvane.ini"));
        show->FormCreate({});
        show->DeferredStartup();
        // Start-up follows the window's order: create, deferred start-up, then the first
        // activation.
        show->FormActivate();
        tools = std::make_unique<nv::ShowFileTools>(*show);
    }
    ~ShowFileToolsTest() override {
        // The tools go first, as they were built over the show. The engine is shut down only after
        // the show is closed and freed.
        tools.reset();
        show->FormCloseQuery();
        show->FormClose(true);
        show.reset();
        audio::ShutdownEngine();
    }

    // A show on disk, opened as the current one.
    QString OpenShow(const QString& name, const std::vector<nv::CueRecord>& records) {
        const QString path = dir.write(name, nv::test::CueFileBytes(records));
        // op is cleared after opening, so each test's checks see only the questions and messages
        // of the command under test.
        EXPECT_TRUE(show->Files().OpenShow(path));
        op.Clear();
        return path;
    }
    // Reads a show file from disk on its own, independent of the file the show holds open.
    std::vector<nv::CueRecord> Records(const QString& path) {
        nv::CueFile f;
        EXPECT_TRUE(f.Open(path));
        return f.ReadAll();
    }
    // canonicalFilePath resolves links and relative parts, and returns an empty string for a path
    // that does not exist.
    QString Canonical(const QString& p) { return QFileInfo(p).canonicalFilePath(); }

    TempDir dir;
    nv::test::ScriptedOperator op;
    std::unique_ptr<nv::MainShow> show;
    std::unique_ptr<nv::ShowFileTools> tools;

  private:
    std::unique_ptr<QCoreApplication> app_;
};

// Builds a 328-byte record for the old format: a length byte followed by the name at offset 0, and
// a length byte followed by the file at offset 101.
QByteArray Old328(const std::string& name, const std::string& file) {
    QByteArray b(328, '\0');
    b[0] = static_cast<char>(name.size());
    std::memcpy(b.data() + 1, name.data(), name.size());
    b[101] = static_cast<char>(file.size());
    std::memcpy(b.data() + 102, file.data(), file.size());
    b[224] = 1;
    b[225] = '0';
    return b;
}

TEST_F(ShowFileToolsTest, ImportWritesTheNewShowAndOpensIt) {
    const QString before = OpenShow("before.cue", {nv::test::SoundCue("Before", "0")});
    // A 100-character name fills its field right up to the file's length byte, and the assertion
    // below expects it to survive whole.
    const std::string longName(100, 'L');
    const QString old =
        dir.write("old.cue", Old328(longName, "0") + Old328("Second", "1") + QByteArray(50, '\x7F'));
    // The answers go to the two dialogs in order: the old file to read, then the new show's name.
    op.AnswerFiles({old});
    op.AnswerFiles({dir.file("new.cue")});
    tools->Import(nv::OldCueFormat::Norvane328);
    ASSERT_TRUE(op.messages().empty()) << qPrintable(op.titles().join(", "));
    ASSERT_EQ(op.fileQuestions().size(), 2u);
    EXPECT_EQ(op.fileQuestions()[0].title, "Select existing Norvane file");
    EXPECT_EQ(op.fileQuestions()[1].title, "Select Directory and Enter File name of new file");
    EXPECT_EQ(Canonical(show->Cues().CueFileName), Canonical(dir.file("new.cue")));
    ASSERT_EQ(show->Cues().Table().RowCount(), 2);
    EXPECT_EQ(show->Cues().CueName(0), QString::fromStdString(longName));
    // The new show holds two rows at 416 bytes each.
    EXPECT_EQ(QFileInfo(dir.file("new.cue")).size(), 2 * 416);
    // The show left behind was backed up and listed first among the recent ones.
    ASSERT_FALSE(show->Files().Recent().Items().isEmpty());
    // The show that was left is first in the recent list, as it was opened.
    EXPECT_EQ(show->Files().Recent().Items().first(), before);
}

TEST_F(ShowFileToolsTest, ImportCancelsAndRefusals) {
    const QString current = OpenShow("current.cue", {nv::test::SoundCue("Current", "0")});
    const QString old = dir.write("old.cue", Old328("A", "0"));
    // Cancel at the second dialog: nothing written, the show stays.
    op.AnswerFiles({old});
    // Only one file answer is queued, so the second dialog gets none and the import ends with no
    // message at all.
    tools->Import(nv::OldCueFormat::Norvane328);
    // The new name is the old file.
    op.AnswerFiles({old});
    // Giving the old file as the new name is refused with a single error. The old file and the
    // current show are both untouched.
    op.AnswerFiles({old});
    tools->Import(nv::OldCueFormat::Pro308);
    ASSERT_EQ(op.titles(), QStringList({"Unable to Import"}));
    EXPECT_EQ(op.messages()[0].kind, nv::MsgKind::Error);
    EXPECT_EQ(nv::test::TempDir::read(old), Old328("A", "0"));
    EXPECT_EQ(show->Cues().CueFileName, current);
    EXPECT_EQ(show->Cues().CueName(0), "Current");
}

TEST_F(ShowFileToolsTest, RelocatingTheOpenShowCanBeUndone) {
    QDir(dir.path()).mkpath("moved/sounds");
    const QString found = dir.write("moved/sounds/a.wav", "x");
    const QString path = OpenShow("show.cue", {nv::test::SoundCue("A", "C:\\Shows\\Old\\sounds\\a.wav;2"),
                                               nv::test::SoundCue("B", "C:\\Shows\\gone.wav")});
    // The first Yes is for the missing file asked about when the show is read again.
    op.Answer(nv::mbYes);  // the missing file asked about on the re-read
    op.Answer(nv::mbYes);
    op.AnswerFiles({path});
    op.AnswerFiles({dir.file("moved")});
    tools->Relocate();
    EXPECT_EQ(op.fileQuestions().back().title, "What directory are the files in now?");
    // The old path's sounds\a.wav is found under the chosen folder, and the ";2" suffix is kept.
    // gone.wav is not there, so its reference is left as it was.
    EXPECT_EQ(show->Cues().Table()[nv::CueCol::File][0], found + ";2");
    EXPECT_EQ(show->Cues().Table()[nv::CueCol::File][1], "C:\\Shows\\gone.wav");
    EXPECT_EQ(Records(path)[0].file, found + ";2");
    ASSERT_TRUE(show->List().Edits().CanUndo());
    // Undo puts the old path back in the file on disk, not only in the table.
    show->List().Undo();
    EXPECT_EQ(Records(path)[0].file, "C:\\Shows\\Old\\sounds\\a.wav;2");
}

TEST_F(ShowFileToolsTest, RelocateRejectsAForeignFile) {
    const QString foreign = dir.write("notes.cue", QByteArray(416, 'Z'));
    op.AnswerFiles({foreign});
    tools->Relocate();
    EXPECT_EQ(op.titles(), QStringList({"Possible Norvane file mismatch"}));
    // The rejection comes before the folder is asked for, so only the file question was put.
    EXPECT_EQ(op.fileQuestions().size(), 1u);
    EXPECT_EQ(nv::test::TempDir::read(foreign), QByteArray(416, 'Z'));
}

TEST_F(ShowFileToolsTest, DescriptionsGoBesideTheShow) {
    const QString path =
        OpenShow("desc.cue", {nv::test::SoundCue("Intro", "0"), nv::test::SoundCue("Song", "x.wav")});
    op.Clear();
    tools->ExportDescriptions();
    ASSERT_EQ(op.titles(), QStringList({"Export complete"}));
    // The text goes to the show's path with ".txt" added. A cue whose file is "0" gets its name
    // alone, and the others get the name, two spaces, "--", two spaces and the file.
    EXPECT_EQ(op.messages()[0].text, "Cue descriptions saved to:\n\r" + path + ".txt");
    EXPECT_EQ(nv::test::TempDir::read(path + ".txt"),
              QByteArray("Next Track\r\nIntro\r\nSong  --  x.wav\r\n"));
}

TEST_F(ShowFileToolsTest, CsvExportProposesTheShowName) {
    OpenShow("my.show.cue", {nv::test::SoundCue("Intro", "0")});
    // The answer carries a carriage return and trailing text. The export still writes out.csv, so
    // everything from the "\r" on is cut off.
    op.AnswerFiles({dir.file("out.csv") + "\rjunk"});
    tools->ExportCsv();
    ASSERT_EQ(op.fileQuestions().size(), 1u);
    // "my.show.cue" proposes "my": everything from the first dot on is dropped.
    EXPECT_EQ(op.fileQuestions()[0].name, "my");
    EXPECT_EQ(op.fileQuestions()[0].defaultSuffix, "csv");
    EXPECT_TRUE(nv::test::TempDir::read(dir.file("out.csv")).startsWith("Cue Name, Cue Sound File,"));
}

TEST_F(ShowFileToolsTest, PlaylistFromFolderGoesToTheEditorField) {
    QDir(dir.path()).mkpath("music");
    dir.write("music/b.wav", "x");
    dir.write("music/a.mp3", "x");
    dir.write("music/playlist.m3u", "stale\r\n");
    // a.mp3 comes before b.wav in the list. The old playlist.m3u is replaced and does not list
    // itself, and each line ends in CRLF.
    op.AnswerFiles({dir.file("music")});
    tools->CreatePlaylist();
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(show->Editor().Form().Edit2, dir.file("music/playlist.m3u"));
    EXPECT_EQ(nv::test::TempDir::read(dir.file("music/playlist.m3u")),
              (dir.file("music/a.mp3") + "\r\n" + dir.file("music/b.wav") + "\r\n").toLocal8Bit());
    // The temporary root holds no sound files directly, so an error is shown instead of a list.
    op.AnswerFiles({dir.path()});  // no sound files here
    tools->CreatePlaylist();
    EXPECT_EQ(op.titles(), QStringList({"List Creation Error"}));
}

// 01.wav, 02.mp4 and 03.jpg with a fade-out cue after each: the video's length comes from its
// container; the files are collected beside the new show.
TEST_F(ShowFileToolsTest, ShowFromFilesWithFadeOutCues) {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
    QDir(dir.path()).mkpath("media");
    QDir(dir.path()).mkpath("show");
    nv::test::WriteTone(dir.file("media/01.wav"), 0.5, 1000);
    for (const auto& [out, args] :
         {std::pair{QString("02.mp4"), QStringList{"-f", "lavfi", "-i", "color=c=blue:s=32x32:d=2.5:r=10"}},
          std::pair{QString("03.jpg"),
                    QStringList{"-f", "lavfi", "-i", "color=c=red:s=8x8", "-frames:v", "1"}}}) {
        QProcess p;
        p.start(ffmpeg, QStringList{"-v", "error", "-y"} + args + QStringList{dir.file("media/" + out)});
        ASSERT_TRUE(p.waitForFinished(20000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }
    nv::ShowFromFilesOptions chosen;
    chosen.fadeOutCues = true;
    // Replacing askOptions skips the options dialog and supplies the fade-out choice directly.
    tools->askOptions = [&] { return chosen; };
    op.AnswerFiles({dir.file("media/01.wav"), dir.file("media/02.mp4"), dir.file("media/03.jpg")});
    op.AnswerFiles({dir.file("show/made.cue")});
    tools->CreateFromFiles();
    ASSERT_TRUE(op.messages().empty()) << qPrintable(op.titles().join(", "));
    const nv::CueTable& t = show->Cues().Table();
    ASSERT_EQ(t.RowCount(), 6);
    const QStringList names{"01", "Fade cue for 01", "02", "Fade cue for 02", "03", "Fade cue for 03"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(show->Cues().CueName(i), names[i]);
    // Each file is copied beside the new show, and the cue refers to the copy.
    EXPECT_EQ(t[nv::CueCol::File][0], dir.file("show/01.wav"));
    // Each fade cue's file is the 1-based row of the media cue it follows: "1" for row 0, "3" for
    // row 2.
    EXPECT_EQ(t[nv::CueCol::File][1], "1");
    EXPECT_EQ(t[nv::CueCol::Kind][2], "4");
    // The 2.5-second clip gives 25 after the comma, while the still image gets 99999.
    EXPECT_EQ(t[nv::CueCol::File][2], dir.file("show/02.mp4") + ";0,25");
    EXPECT_EQ(t[nv::CueCol::File][3], "3");
    EXPECT_EQ(t[nv::CueCol::Kind][4], "4");
    EXPECT_EQ(t[nv::CueCol::File][4], dir.file("show/03.jpg") + ";0,99999");
    EXPECT_EQ(t[nv::CueCol::Action][5], "3");
    EXPECT_TRUE(QFile::exists(dir.file("show/02.mp4")));
    EXPECT_EQ(Canonical(show->Cues().CueFileName), Canonical(dir.file("show/made.cue")));
    EXPECT_EQ(Canonical(show->Files().Recent().Items().first()), Canonical(dir.file("show/made.cue")));
}

TEST_F(ShowFileToolsTest, UnnumberedFilesAskFirstAndAnExistingShowIsNotReplacedUnasked) {
    const QString existing = dir.write("keep.cue", nv::test::CueFileBytes({nv::test::SoundCue("Keep", "0")}));
    nv::test::WriteTone(dir.file("intro.wav"), 0.2, 1000);
    // intro.wav has no leading number, so the ordering question comes first. Answering No ends the
    // command there.
    op.AnswerFiles({dir.file("intro.wav")});
    op.Answer(nv::mbNo);
    tools->CreateFromFiles();
    EXPECT_EQ(op.titles(), QStringList({"Cue file ordering?"}));
    op.Clear();
    op.AnswerFiles({dir.file("intro.wav")});
    op.Answer(nv::mbYes);
    op.AnswerFiles({existing});
    // Choosing an existing show asks before replacing it. No leaves keep.cue's cue as it was.
    op.Answer(nv::mbNo);
    tools->CreateFromFiles();
    EXPECT_EQ(op.titles(), QStringList({"Cue file ordering?", "Replace Cue File?"}));
    EXPECT_EQ(Records(existing)[0].name, "Keep");
}

}  // namespace
