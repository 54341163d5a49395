// Looking for media in folder trees, pointing a show at moved media, the show made from media
// files and the description list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TempDir.h"
#include "cuelist/CueDescriptions.h"
#include "cuelist/CueRelocation.h"
#include "cuelist/FindFiles.h"
#include "cuelist/ShowFromFiles.h"
#include "support/Colors.h"

using namespace nv;
using nv::test::TempDir;

namespace {

// Creates any parent folders the relative name needs, writes a one-byte file, and returns the path
// from dir.write, which the tests compare results against.
QString Put(const TempDir& dir, const QString& name) {
    QDir(dir.path()).mkpath(QFileInfo(dir.file(name)).path());
    return dir.write(name, "x");
}

// Makes the found paths relative to the temporary folder, so the expectations do not depend on
// where that folder was created.
QStringList Relative(const TempDir& dir, const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out << QDir(dir.path()).relativeFilePath(p);
    return out;
}

// Matching ignores case in both names and pattern, and the files in a folder come before its
// subfolders, ordered without regard to case (A.WAV before b.wav). Folders whose names start with
// a dot are not entered, so .trash/e.wav is absent, and notes.txt fails the pattern.
TEST(FindFilesTest, DepthFirstCaseBlindAndHiddenFoldersSkipped) {
    TempDir dir;
    for (const char* n :
         {"b.wav", "A.WAV", "notes.txt", "sub/c.wav", "sub/deeper/d.Wav", ".trash/e.wav", "zz/f.wav"})
        Put(dir, n);
    QStringList found;
    FindFiles(found, dir.path(), "*.wav");  // no trailing separator: it is added
    EXPECT_EQ(Relative(dir, found),
              QStringList({"A.WAV", "b.wav", "sub/c.wav", "sub/deeper/d.Wav", "zz/f.wav"}));
    QStringList one;
    // Here the separator is already present, and a pattern without wildcards still finds d.Wav
    // despite the different case.
    FindFiles(one, dir.path() + "/", "D.WAV");
    EXPECT_EQ(Relative(dir, one), QStringList({"sub/deeper/d.Wav"}));
}

// A record with only a file text and kind "2" set, which is all RelocateCueFiles needs here.
CueRecord WithFile(const QString& file) {
    CueRecord r;
    r.file = file;
    r.kind = "2";
    return r;
}

bool Command(const QString& f) {
    // Numbers and texts without a media extension are commands, as the show takes them.
    bool number = false;
    // toInt reports success only when the whole text is an integer, as with "4"; "/goto 3" fails
    // that test but still counts as a command because it has no dot.
    f.toInt(&number);
    return number || !f.contains('.');
}

// Moved files are found under the media folder by name, ignoring case, whether the old path used
// Windows or POSIX separators. When a name occurs twice, the old path's tail decides:
// ...\sounds\a.wav picks media/sounds/a.wav over media/other/a.wav. Text after ';' is kept as
// parameters, and unfound files and commands stay as they were. The outcome counts 3 moved and 1
// not found; commands are in neither count.
TEST(CueRelocationTest, FindsMovedFilesKeepsParametersAndLeavesTheRestAlone) {
    TempDir dir;
    const QString deep = Put(dir, "media/act1/deep/Thunder.WAV");
    const QString byTail = Put(dir, "media/sounds/a.wav");
    Put(dir, "media/other/a.wav");  // the same name elsewhere: the path's tail decides
    const QString clip = Put(dir, "media/video/clip.mp4");
    struct Case {
        QString file;
        QString expected;
    };
    const std::vector<Case> cases{
        {"C:\\Shows\\Old\\sounds\\a.wav", byTail},
        {"/home/old/thunder.wav", deep},
        {"D:\\clips\\clip.mp4;0,250", clip + ";0,250"},
        {"C:\\Shows\\gone.wav;2", "C:\\Shows\\gone.wav;2"},  // not found: kept
        {"/goto 3", "/goto 3"},                              // a command
        {"4", "4"},                                          // a control cue's line
    };
    std::vector<CueRecord> records;
    for (const Case& c : cases)
        records.push_back(WithFile(c.file));
    RelocationOutcome outcome;
    const auto moved = RelocateCueFiles(records, dir.file("media"), dir.path(), Command, &outcome);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(moved[i].file, cases[i].expected) << qPrintable(cases[i].file);
    EXPECT_EQ(outcome.moved, 3);
    EXPECT_EQ(outcome.notFound, 1);
}

// With no matching media the result equals the input, including the ';5' parameter; passing no
// outcome pointer is allowed.
TEST(CueRelocationTest, AFolderWithoutTheMediaChangesNothing) {
    TempDir dir;
    Put(dir, "empty/readme.txt");
    const std::vector<CueRecord> records{WithFile("C:\\snd\\a.wav"), WithFile("/old/b.mp3;5")};
    EXPECT_EQ(RelocateCueFiles(records, dir.file("empty"), dir.path(), Command), records);
}

// Relative to the show folder, the found path is 6 + 55 + 1 + 45 + 6 = 113 characters; with the
// temporary folder in front it no longer fits the record, so the file text is written relative to
// the show folder given as the third argument.
TEST(CueRelocationTest, ANameTooLongForTheRecordIsWrittenBesideTheShow) {
    TempDir dir;
    const QString longFolder = QString("media/") + QString(55, 'l') + "/" + QString(45, 'm');
    Put(dir, longFolder + "/x.wav");
    const auto moved = RelocateCueFiles({WithFile("C:\\x.wav")}, dir.file("media"), dir.path(), Command);
    EXPECT_EQ(moved[0].file, longFolder + "/x.wav");
}

// With fadeOutCues, each file's cue is followed by a fade cue whose file text is the 1-based row
// it fades (1, 3, 5), with action "3", advance "1", the fade duration 30 as its mix time, and the
// fade colour converted by RgbToTColor. The length callback's 123 for the .mp4 becomes ";0,123",
// and -1 for the .jpg gives a fixed end. The .wav keeps the default kind "2", and the other files
// and their fade cues get "4". Crossfade is off for the first pair and on after it.
TEST(ShowFromFilesTest, FadeOutCuesFollowEachFileAndNameItsLine) {
    NewRecordDefaults d;
    d.masterLevel = 64;
    d.fadeDur = 30;
    d.kind = "2";
    d.advance = "5";
    d.textColor = 0x111111;
    d.speakers = 15;
    d.device = "2";
    ShowFromFilesOptions o;
    o.fadeOutCues = true;
    o.crossfade = true;
    const QStringList files{"/m/01.wav", "/m/02.mp4", "/m/03.jpg"};
    const auto r =
        RecordsFromFiles(files, o, d, [](const QString& p) { return p.endsWith(".mp4") ? 123LL : -1LL; });
    ASSERT_EQ(r.size(), 6u);
    const QStringList names{"01", "Fade cue for 01", "02", "Fade cue for 02", "03", "Fade cue for 03"};
    const QStringList fileTexts{"/m/01.wav", "1", "/m/02.mp4;0,123", "3", "/m/03.jpg;0,99999", "5"};
    const QStringList kinds{"2", "2", "4", "4", "4", "4"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const bool fade = i % 2 == 1;
        EXPECT_EQ(r[i].name, names[i]);
        EXPECT_EQ(r[i].file, fileTexts[i]);
        EXPECT_EQ(r[i].kind, kinds[i]);
        EXPECT_EQ(r[i].action, fade ? "3" : "0");
        EXPECT_EQ(r[i].autoAdvance, fade ? "1" : "2");
        EXPECT_EQ(r[i].mixTime, fade ? 30 : 10);
        EXPECT_EQ(r[i].textColor, fade ? RgbToTColor(0xA6CAF0) : 0x111111);
        EXPECT_EQ(r[i].crossFade, i < 2 ? "0" : "1");
        EXPECT_EQ(r[i].startLeft, 0);
        EXPECT_EQ(r[i].endLeft, 100);
        EXPECT_EQ(r[i].autoFade, 30);
        EXPECT_EQ(r[i].reverb1, -20);
        EXPECT_EQ(r[i].speakers, 15);
        EXPECT_EQ(r[i].masterLevel, 64);
        EXPECT_EQ(r[i].device, "2");
        EXPECT_EQ(r[i].videoWidth, 100);
    }
}

// The name drops only the last extension, giving "Intro.Final". With the default options the cue
// fades in, with startRight 0 and mix 10; with fadeInTenths 0 it starts at 100 with no mix.
// noAdvance turns the default advance "5" into "0", autoPlay sets "1", and an empty length
// callback is accepted for a sound file.
TEST(ShowFromFilesTest, OptionsTable) {
    NewRecordDefaults d;
    d.advance = "5";
    struct Case {
        ShowFromFilesOptions o;
        QString advance, autoPlay;
        int start, mix;
    };
    ShowFromFilesOptions none;
    none.fadeInTenths = 0;
    ShowFromFilesOptions presentation;
    presentation.noAdvance = presentation.fadeOutCues = presentation.autoPlay = true;
    for (const Case& c :
         {Case{{}, "5", "0", 0, 10}, Case{none, "5", "0", 100, 0}, Case{presentation, "0", "1", 0, 10}}) {
        const auto r = RecordsFromFiles({"/m/Intro.Final.WAV"}, c.o, d, {});
        EXPECT_EQ(r[0].name, "Intro.Final");
        EXPECT_EQ(r[0].autoAdvance, c.advance);
        EXPECT_EQ(r[0].autoPlay, c.autoPlay);
        EXPECT_EQ(r[0].startRight, c.start);
        EXPECT_EQ(r[0].mixTime, c.mix);
    }
}

// The text starts with "Next Track", then gives one CRLF-ended line per cue: the name, "  --  "
// and the file, or the name alone when the file text is a control cue's row number. Text is
// Windows-1252, so é is the byte 0xE9, and the description file is the show's full name with
// ".txt" added.
TEST(CueDescriptionsTest, NamesWithTheirFilesButNotControlCueLines) {
    CueTable t;
    t.Reset(3);
    t[CueCol::File][0] = "C:\\snd\\intro.wav";
    t[CueCol::File][1] = "1";
    t[CueCol::File][2] = QString::fromUtf8("café.wav");
    const QByteArray text = CueDescriptionText(t, {"S1-Intro", "Fade intro", "Bistro"});
    EXPECT_EQ(
        text,
        QByteArray(
            "Next Track\r\nS1-Intro  --  C:\\snd\\intro.wav\r\nFade intro\r\nBistro  --  caf\xE9.wav\r\n"));
    EXPECT_EQ(CueDescriptionPath("/shows/a.cue"), "/shows/a.cue.txt");
}

}  // namespace
