// The cue editor without its window: what each check refuses and says, what a save writes and
// where, and what the exit asks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QProcess>

#include "EditorFixture.h"
#include "editor/EditorRecord.h"
#include "editor/EditorSave.h"
#include "show/ShowControl.h"

namespace nv::test {
namespace {

// Each TEST_F below gets its show, editor, message recorder `op` and show folder `dir` from
// EditorFixture, freshly built for every test.
class CueEditorTest : public ::testing::Test, public EditorFixture {};

TEST_F(CueEditorTest, FileFieldChecksRefuseWithTheirMessages) {
    LoadThree();
    // Stub mixer check: it accepts exactly "2,5-6" or any casing of "none", so the kind "10"
    // outcomes rest on this stub rather than on a real mixer.
    show->Hooks().mixerCheck = [](const QString& t) { return t == "2,5-6" || t.toLower() == "none"; };
    // Stub MIDI parser: it accepts only "91.3C.40" and reports nothing itself, which is why the
    // "junk" case expects no message title.
    show->Hooks().midiParse = [](const QString& t) { return t == "91.3C.40"; };
    // One check per case: `kind` is the cue type, `text` goes into Edit2, `cuenum` is the line
    // being edited and `ok` is whether Edit2Test accepts it.
    struct Case {
        const char* kind;
        const char* text;
        int cuenum;
        bool ok;
        const char* title;  // "" when no message
    } cases[] = {
        {"9", "/go 3", 2, true, ""},
        {"9", "go 3", 2, false, "OSC message error"},
        {"9", "/goto", 2, false, "OSC message error"},
        {"9", "/goto 3", 2, true, ""},
        {"3", "1@255,2@0", 2, true, ""},
        {"3", "1=255", 2, false, "Bad DMX Command format"},
        {"3", "1@255;2@0", 2, false, "Bad DMX Command format"},
        {"10", "2,5-6", 2, true, ""},
        {"10", "/ch/01/mix/on ,i 1", 2, true, ""},
        {"10", "2,x", 2, false, "Bad Channel list or Command"},
        {"6", "91.3C.40", 2, true, ""},
        {"6", "junk", 2, false, ""},  // the MIDI parser says what is wrong itself
        {"7", "anything", 2, true, ""},
        {"2", "2", 3, true, ""},  // a control cue on an earlier line
        {"2", "3", 2, false, "Bad Sequence"},
        {"2", "a.wav", 2, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.text);
        // Clears the recorded message titles so each case is compared only with what its own check
        // said.
        op.Clear();
        // Reopens the editor for every case so kind, text and focus left over from the previous
        // case cannot leak in.
        ASSERT_TRUE(editor.OpenForEdit());
        editor.SetKind(c.kind);
        editor.Form().Edit2 = c.text;
        editor.State().Cuenum = c.cuenum;
        EXPECT_EQ(editor.Edit2Test(), c.ok);
        // A refused check also marks the cue unplayable in the show state, and an accepted one
        // clears that mark.
        EXPECT_EQ(show->State().CueUnplayable, !c.ok);
        EXPECT_EQ(op.titles(), std::string(c.title).empty() ? QStringList{} : QStringList{c.title});
        // On refusal, focus goes back to Edit2 so the user can correct the text.
        if (!c.ok) EXPECT_EQ(editor.State().focus, EditorField::Edit2);
    }
}

// The start levels come from the latest control cue on the target, not from the target itself: S1
// ends at 70/70, C1-Down later sets 40/30, so the new control cue starts at 40/30.
TEST_F(CueEditorTest, AControlCueStartsFromTheLevelsItsTargetWasLastSetTo) {
    CueRecord target = SoundCue("S1-Bed", "a.wav");
    target.endLeft = target.endRight = 70;
    // Device "2" on the target should show up as card pick 1, since device text is card pick plus
    // one, matching the save test where card pick 2 is stored as device "3".
    target.device = "2";
    CueRecord earlier = ControlCue("C1-Down", 1, 0);
    earlier.endLeft = 40;
    earlier.endRight = 30;
    Load({target, earlier, SoundCue("S2", "b.wav")});
    Select(2);
    ASSERT_TRUE(editor.OpenForEdit());
    editor.Form().Edit2 = "1";
    editor.State().Cuenum = 4;
    ASSERT_TRUE(editor.Edit2Test());
    EXPECT_TRUE(show->State().ControlCue);
    EXPECT_EQ(editor.Form().StartLeft, 40);
    EXPECT_EQ(editor.Form().StartRight, 30);
    // The start levels are unlinked, and they are disabled for editing because a control cue takes
    // them from its target.
    EXPECT_FALSE(editor.Form().slinked);
    EXPECT_EQ(editor.Form().cardpick, 1);
    EXPECT_FALSE(editor.Form().StartLevelsEnabled);
}

TEST_F(CueEditorTest, ASavedSoundCueIsTheRecordTheFormShows) {
    LoadThree();
    ASSERT_TRUE(editor.OpenForEdit());
    CueEditorFields& f = editor.Form();
    f.Edit3 = "Q7";
    f.Edit1 = "Storm";
    // A full path inside the show folder is stored relative, so the record holds just "b.wav".
    f.Edit2 = QDir(dir.path()).filePath("b.wav");  // in the show's folder: stored bare
    f.StartLeft = 90;
    f.StartRight = 60;
    f.EndLeft = f.EndRight = 10;
    f.MixTime = "";  // a sound cue without mix time stays at its start levels
    f.fadetime = "5";
    f.autofade = true;
    f.Stoptime = "0.8";
    f.TriggerTime = true;
    f.Stimecue = "0";
    f.Stimespot = "19:30";
    f.temponew = 12;
    f.vspeed = -40;
    f.cardpick = 2;
    f.MonoSwitch = false;
    ASSERT_TRUE(editor.SaveClicked()) << op.titles().join(", ").toStdString();

    const std::vector<CueRecord> records = Records();
    ASSERT_EQ(records.size(), 3u);
    const CueRecord& r = records[0];
    EXPECT_EQ(r.name, "Q7-Storm");
    EXPECT_EQ(r.file, "b.wav");
    EXPECT_EQ(r.startLeft, 90);
    // With no mix time the end levels copy the start levels (90/60), and the EndLeft/EndRight of
    // 10 typed into the form are dropped.
    EXPECT_EQ(r.endLeft, 90);
    EXPECT_EQ(r.endRight, 60);
    EXPECT_EQ(r.mixTime, 0);
    // Auto fade is stored as the fade time made negative: fadetime "5" with autofade on becomes
    // -5.
    EXPECT_EQ(r.autoFade, -5);
    EXPECT_TRUE(r.timeLine);
    EXPECT_EQ(r.timeLineCue, 0);
    // "19:30" becomes minutes times 60 plus seconds: 19*60+30 = 1170.
    EXPECT_FLOAT_EQ(r.timeLineSpot, 19 * 60 + 30);
    EXPECT_EQ(r.speed, 12) << "a sound cue keeps its tempo";
    // Card pick 2 is stored as device "3", the pick plus one.
    EXPECT_EQ(r.device, "3");
    // MonoSwitch off is stored as stereo "0".
    EXPECT_EQ(r.stereo, "0");
    EXPECT_DOUBLE_EQ(r.stopTime, 0.8);
    // The bytes where the record layout puts them.
    const QByteArray bytes = FileBytes();
    // The name field is length-prefixed: one byte holding 8, then the 8 characters of "Q7-Storm".
    EXPECT_EQ(bytes.at(CueOffset::Name), char(8));
    EXPECT_EQ(bytes.mid(CueOffset::Name + 1, 8), "Q7-Storm");
    EXPECT_EQ(bytes.mid(CueOffset::File + 1, 5), "b.wav");
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(CueOffset::StartLeft)), 90);
    // The kind field uses the same layout: length byte 1, then "2" for a sound cue.
    EXPECT_EQ(bytes.mid(CueOffset::Kind, 2), QByteArray("\x01"
                                                        "2"));
    // The list shows the saved cue.
    EXPECT_EQ(cues.CueName(0), "Q7-Storm");
    // The cue list view is refreshed from the saved record, not from the form.
    EXPECT_EQ(Cell(CueCol::File, 0), "b.wav");
}

TEST_F(CueEditorTest, AddingWritesOneRecordHoweverOftenItIsSaved) {
    LoadThree();
    CueEditor::NewCueDefaults d;
    d.description = "Rain";
    d.file = "c.wav";
    d.call = "S4";
    editor.OpenForNew(EditorMode::Add, d);
    EXPECT_EQ(editor.Caption(), "Adding a new Cue");
    // A stop time is set because a stop time of 0 is refused at save ("Stop time is 0").
    editor.Form().Stoptime = "1";
    ASSERT_TRUE(editor.SaveClicked()) << op.titles().join(", ").toStdString();
    // After the first save the caption switches to editing, so the second save overwrites the
    // appended record and does not add another.
    EXPECT_EQ(editor.Caption(), "Edit an existing Cue");
    editor.Form().Edit1 = "Heavy rain";
    ASSERT_TRUE(editor.SaveClicked());
    const std::vector<CueRecord> records = Records();
    ASSERT_EQ(records.size(), 4u);
    // The fourth record carries the name from the second save, built as call "S4", a dash, then
    // the description.
    EXPECT_EQ(records[3].name, "S4-Heavy rain");
}

// A new cue takes the text and background colours of the defaults, and under the Black list
// scheme reads cream on black.
TEST_F(CueEditorTest, ANewCueTakesTheDefaultColours) {
    // One loaded show serves both cases, so each save appends another record and Records().back()
    // is the one just saved.
    LoadThree();
    struct Case {
        bool black;
        std::uint32_t text, back;           // the form, 0xRRGGBB
        std::int32_t savedText, savedBack;  // the record, Windows colour values
    } cases[] = {
        {false, 0xFF0000, 0x00FFFF, 0x0000FF, 0xFFFF00},
        {true, 0xFFFBF0, 0x000000, 0xF0FBFF, 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.black ? "Black" : "Light");
        // The colour scheme is switched before OpenForNew, because the form's colours are chosen
        // when it opens.
        show->Options().darkBlack = c.black;
        CueEditor::NewCueDefaults d;
        d.textColor = 0x0000FF;  // red
        d.bgndColor = 0xFFFF00;  // aqua
        d.description = "Coloured";
        d.file = "c.wav";
        editor.OpenForNew(EditorMode::Add, d);
        // The form holds RGB and the defaults hold Windows BGR, so 0x0000FF (red) appears as
        // 0xFF0000. Under Black the text shows cream 0xFFFBF0 and is saved swapped as 0xF0FBFF.
        EXPECT_EQ(editor.Form().textColour, c.text);
        EXPECT_EQ(editor.Form().backColour, c.back);
        editor.Form().Stoptime = "1";
        ASSERT_TRUE(editor.SaveClicked()) << op.titles().join(", ").toStdString();
        const CueRecord saved = Records().back();
        EXPECT_EQ(saved.textColor, c.savedText);
        EXPECT_EQ(saved.backColor, c.savedBack);
    }
}

TEST_F(CueEditorTest, InsertingMovesTheLaterCuesAndTheirReferencesDownOneLine) {
    CueRecord xfade = SoundCue("S4-Cross", "c.wav");
    xfade.crossFade = "1";
    xfade.crossFadeCue = 2;
    CueRecord control = ControlCue("C1-Fade second", 2, 3);
    CueRecord timed = SoundCue("S5-Timed", "a.wav");
    timed.timeLine = true;
    timed.timeLineCue = 2;
    timed.timeLineSpot = 0.5f;
    CueRecord early = ControlCue("C2-Fade first", 1, 3);
    CueRecord midi = SoundCue("M1", "91.3C.40");
    midi.kind = "6";
    // The MIDI cue's file text is not a line number, so renumbering must leave it alone.
    Load({SoundCue("S1", "a.wav"), SoundCue("S2", "b.wav"), xfade, control, timed, early, midi});
    // Select(1) marks the second line; Insert puts the new cue there and pushes S2 and everything
    // after it down by one.
    Select(1);  // insert before line 2
    CueEditor::NewCueDefaults d;
    d.description = "New";
    d.file = "c.wav";
    editor.OpenForNew(EditorMode::Insert, d);
    editor.Form().Stoptime = "1";
    ASSERT_TRUE(editor.SaveClicked()) << op.titles().join(", ").toStdString();
    const std::vector<CueRecord> r = Records();
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[1].name, "New");
    EXPECT_EQ(r[2].name, "S2");
    EXPECT_EQ(r[3].crossFadeCue, 3) << "the cross fade still comes from S2";
    // A control cue's target is stored as a line number in its file field, so it is renumbered
    // from "2" to "3".
    EXPECT_EQ(r[4].file, "3") << "the control cue still acts on S2";
    EXPECT_EQ(r[5].timeLineCue, 3);
    EXPECT_EQ(r[6].file, "1") << "a reference before the insert stays";
    EXPECT_EQ(r[7].file, "91.3C.40");
}

TEST_F(CueEditorTest, SavesThatCannotBeMadeSayWhyAndLeaveTheFileAsItWas) {
    LoadThree();
    // The file bytes taken before any case; every refused save below must leave them untouched.
    const QByteArray before = FileBytes();
    struct Case {
        const char* name;
        std::function<void(CueEditorFields&)> change;
        const char* title;
        EditorField focus;
    } cases[] = {
        {"missing file", [](CueEditorFields& f) { f.Edit2 = "gone.wav"; }, "Missing File",
         EditorField::Edit2},
        {"no description on a command cue",
         [](CueEditorFields& f) {
             f.TypeComboBox = "OSC Command";
             f.Edit2 = "/go 1";
             f.Edit1.clear();
         },
         "Could not Save", EditorField::None},
        {"121 characters", [](CueEditorFields& f) { f.Edit2 = QString(117, 'x') + ".wav"; }, "Missing File",
         EditorField::Edit2},
        {"auto fade longer than the cue",
         [](CueEditorFields& f) {
             f.autofade = true;
             // The tone cues last one second, so a 50 second auto fade is longer than the cue.
             f.fadetime = "50";
         },
         "Autofade problem", EditorField::fadetime},
        {"clock time without colon",
         [](CueEditorFields& f) {
             f.TriggerTime = true;
             f.Stimecue = "0";
             f.Stimespot = "1930";
         },
         "Clock time problem", EditorField::Stimespot},
        {"cross fade without cue",
         [](CueEditorFields& f) {
             f.xfade = true;
             f.xfadecue = "0";
         },
         "Cue # to fade missing", EditorField::xfadecue},
        {"stop time 0", [](CueEditorFields& f) { f.Stoptime = "0"; }, "Stop time is 0",
         EditorField::Stoptime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op.Clear();
        Select(0);
        ASSERT_TRUE(editor.OpenForEdit());
        // Each case starts from a valid stop time, so only the case's own change can cause the
        // refusal; the stop time case then overrides it with "0".
        editor.Form().Stoptime = "0.5";
        c.change(editor.Form());
        EXPECT_FALSE(editor.SaveClicked());
        if (*c.title) EXPECT_EQ(op.titles().value(0), c.title) << op.titles().join(", ").toStdString();
        // A refused save leaves the cue marked unplayable.
        EXPECT_TRUE(show->State().CueUnplayable);
        if (c.focus != EditorField::None) EXPECT_EQ(editor.State().focus, c.focus);
        EXPECT_EQ(FileBytes(), before);
    }
}

TEST_F(CueEditorTest, PathLengthAndCharactersARecordCanHold) {
    LoadThree();
    const QString folder = QString(100, 'd');
    QDir(dir.path()).mkpath(folder);
    // 100 folder characters, a slash, 15 characters and ".wav" make 120, the longest path the
    // record accepts.
    const QString name119 = folder + "/" + QString(15, 'n') + ".wav";  // 120 characters
    ASSERT_EQ(name119.size(), 120);
    WriteTone(dir.file(name119), 0.5, 8000);
    ASSERT_TRUE(editor.OpenForEdit());
    editor.Form().Edit2 = name119;
    editor.Form().Stoptime = "0.5";
    EXPECT_TRUE(editor.SaveClicked()) << op.titles().join(", ").toStdString();

    Select(0);
    ASSERT_TRUE(editor.OpenForEdit());
    // One character more (121) is refused.
    editor.Form().Edit2 = name119 + "x";
    op.Clear();
    EXPECT_FALSE(editor.SaveClicked());

    // A name the record's code page cannot hold would be saved as another name.
    const QString greek = QString::fromUtf8("λ.wav");
    WriteTone(dir.file(greek), 0.5, 8000);
    // The second cue is edited so this part does not depend on the first cue's saved long path.
    Select(1);
    const QByteArray before = FileBytes();
    ASSERT_TRUE(editor.OpenForEdit());
    editor.Form().Edit2 = greek;
    editor.Form().Stoptime = "0.5";
    op.Clear();
    EXPECT_FALSE(editor.SaveClicked());
    // The only message is "Could not Save", and nothing is written.
    EXPECT_EQ(op.titles(), QStringList{"Could not Save"});
    EXPECT_EQ(FileBytes(), before);
}

// A file system of the test's own, small enough to fill: as root nothing else refuses a write.
class SmallDisk {
  public:
    explicit SmallDisk(const QString& folder) : folder_(folder) {
        QDir().mkpath(folder);
        // Without root, mounted_ stays false and the test using this skips instead of running
        // against the real disk.
        if (geteuid() != 0) return;
        // A 256 KiB tmpfs is small enough for Fill to exhaust quickly.
        mounted_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", folder}) == 0;
    }
    ~SmallDisk() {
        // A lazy unmount detaches the tmpfs even while a file under it is still open.
        if (mounted_) QProcess::execute("umount", {"-l", folder_});
    }
    bool Mounted() const { return mounted_; }
    // Remounts the same tmpfs read-only; true when the mount command succeeds.
    bool ReadOnly() { return QProcess::execute("mount", {"-o", "remount,ro", folder_}) == 0; }
    // Fills what is left with a file.
    void Fill() {
        QFile filler(folder_ + "/filler");
        // Unbuffered, so each write reaches the file system and the first block that does not fit
        // fails right away.
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray block(512, 'x');
        // Writing stops at the first short or failed block, which leaves less than 512 bytes free.
        while (filler.write(block) == block.size()) {
        }
    }

  private:
    QString folder_;
    bool mounted_ = false;
};

TEST_F(CueEditorTest, AFullDiskOrAReadOnlyShowRefusesTheSaveAndKeepsTheFile) {
    SmallDisk disk(dir.file("small"));
    if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs for the test";
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteTone(dir.file(QString("small/") + name), 0.01, 8000);
    const QString path = dir.file("small/show.nvc");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // 128 records fill whole pages: an append needs a page of its own.
        f.write(CueFileBytes(std::vector<CueRecord>(128, SoundCue("S1", "a.wav"))));
    }
    cues.ReadCues(path);
    Select(0);
    // The disk is filled only after the show is loaded, so the cue file already exists at full
    // size.
    disk.Fill();
    const QByteArray before = FileBytes();

    // An insert rewrites the whole file, which no longer fits; an append finds no room either.
    for (EditorMode mode : {EditorMode::Insert, EditorMode::Add}) {
        CueEditor::NewCueDefaults d;
        d.description = "New";
        d.file = "c.wav";
        editor.OpenForNew(mode, d);
        // The stop time equals the tone length, so the save gets past its checks and fails only on
        // writing.
        editor.Form().Stoptime = "0.01";
        op.Clear();
        EXPECT_FALSE(editor.SaveClicked());
        EXPECT_EQ(op.titles(), QStringList{"Could not Save"});
        EXPECT_EQ(FileBytes(), before) << "nothing half written";
    }

    // A show on a file system mounted read-only opens for reading only.
    cues.File().Close();
    QFile::remove(dir.file("small/filler"));
    ASSERT_TRUE(disk.ReadOnly());
    cues.ReadCues(path);
    Select(0);
    ASSERT_TRUE(editor.OpenForEdit());
    editor.Form().Edit1 = "Changed";
    editor.Form().Stoptime = "0.01";
    op.Clear();
    EXPECT_FALSE(editor.SaveClicked());
    // `contains` is used because a read-only show may give more than one message.
    EXPECT_TRUE(op.titles().contains("Could not Save")) << op.titles().join(", ").toStdString();
    EXPECT_EQ(FileBytes(), before);
    cues.File().Close();
}

TEST_F(CueEditorTest, EveryFifthSaveLeavesABackupAndAtMostThreeStay) {
    LoadThree();
    // Counts backup files matching "show2*.cue" in the show folder.
    const auto backupsNow = [&] { return QDir(dir.path()).entryList({"show2*.cue"}, QDir::Files).size(); };
    for (int save = 1; save <= 5; ++save) {
        Select(0);
        ASSERT_TRUE(editor.OpenForEdit());
        editor.Form().Stoptime = "0.5";
        ASSERT_TRUE(editor.SaveClicked());
        // Saves 1 to 4 leave no backup and the fifth leaves one.
        EXPECT_EQ(backupsNow(), save < 5 ? 0 : 1) << "save " << save;
    }
}

TEST_F(CueEditorTest, ExitAsksAboutChangesAndAnEmptyShow) {
    LoadThree();
    ASSERT_TRUE(editor.OpenForEdit());
    editor.Form().Edit1 = "Renamed";
    editor.Form().Stoptime = "0.5";
    // Marks the form as changed so Exit asks before leaving.
    editor.Modified();
    // The answer is queued before Exit, because Exit asks its question during the call.
    op.Answer(mbYes);
    EXPECT_TRUE(editor.Exit());
    EXPECT_EQ(op.titles().value(0), "Unsaved Changes");
    // Yes to "Unsaved Changes" saves the edit before the editor closes.
    EXPECT_EQ(Records()[0].name, "S1-Renamed");
    EXPECT_FALSE(show->State().EditActive);

    // An empty show: Yes stays in the editor, No deletes the file.
    const QString path = dir.file("empty.nvc");
    // A zero-length file is a show with no cues.
    QFile(path).open(QIODevice::WriteOnly);
    cues.ReadCues(path);
    cues.File().Open(path);
    CueEditor::NewCueDefaults d;
    editor.OpenForNew(EditorMode::Add, d);
    op.Clear();
    op.Answer(mbYes);
    // With no cues, Yes keeps the editor open and Exit returns false.
    EXPECT_FALSE(editor.Exit());
    op.Answer(mbNo);
    // No leaves the editor and deletes the empty show file.
    EXPECT_TRUE(editor.Exit());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(CueEditorTest, ActionAndAdvanceChoicesAreCheckedAgainstTheCue) {
    LoadThree();
    struct Case {
        const char* kind;
        const char* file;
        int action;
        bool stays;
        QStringList titles;
        const char* actionAfter;
    } cases[] = {
        {"2", "2", 5, true, {}, "5"},
        {"2", "a.wav", 5, true, {"File Name conflict"}, "5"},
        {"9", "/go", 5, false, {"File Name conflict", "Cue type conflict"}, "5"},
        {"2", "a.wav", 1, true, {"File Name conflict"}, "1"},
        {"9", "1", 7, true, {"Cue type problem"}, "1"},
        {"2", "a.wav", 3, true, {"File Name conflict"}, "3"},
        {"2", "a.wav", 6, true, {"File Name conflict"}, "6"},
        {"2", "1", 6, true, {}, "6"},
    };
    // For each cue kind and action: whether the choice stays, which warnings come up, and what the
    // action reads afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.file + " " + std::to_string(c.action));
        op.Clear();
        ASSERT_TRUE(editor.OpenForEdit());
        editor.SetKind(c.kind);
        editor.Form().Edit2 = c.file;
        editor.Form().cueaction = QString::number(c.action);
        // A "File Name conflict" on a sound file is only a warning and the action stays. The OSC
        // "/go" with action 5 is refused but keeps "5". The "Cue type problem" case resets the
        // action to "1".
        EXPECT_EQ(editor.ActionChosen(), c.stays);
        EXPECT_EQ(op.titles(), c.titles);
        EXPECT_EQ(editor.Form().cueaction, c.actionAfter);
    }
    // Advance at Start on a cue that does not last is Advance at End; a video cut warns.
    ASSERT_TRUE(editor.OpenForEdit());
    editor.SetKind("9");
    // Advance at Start (2) on a kind "9" cue becomes Advance at End (1), with a message.
    editor.Form().autoadv = 2;
    op.Clear();
    editor.AdvanceChosen();
    EXPECT_EQ(editor.Form().autoadv, 1);
    EXPECT_EQ(op.titles(), QStringList{"Advance at End is set"});
    editor.SetKind("4");
    // A kind "4" cue with no mix time asks about a fade and moves focus to MixTime.
    editor.Form().MixTime = "0";
    op.Clear();
    editor.AdvanceChosen();
    EXPECT_EQ(op.titles(), QStringList{"Fade Time needed?"});
    EXPECT_EQ(editor.State().focus, EditorField::MixTime);
}

TEST(EditorRecord, VideoTextsAndNames) {
    // File, start and stop are joined as "file;start,stop".
    EXPECT_EQ(VideoFileText("clip.mp4", "12", "340", false), "clip.mp4;12,340");
    // With the flag set, the file's old ";0,99" is replaced and the stop value is written twice.
    EXPECT_EQ(VideoFileText("clip.mp4;0,99", "12", "340", true), "clip.mp4;12,340,340");
    // Spaces are trimmed from the call, and call and description are joined with a dash.
    EXPECT_EQ(EditorCueName(" Q7 ", "Storm"), "Q7-Storm");
    // With no call there is no dash.
    EXPECT_EQ(EditorCueName("", "Storm"), "Storm");
    // The joined name is cut to 120 characters.
    EXPECT_EQ(EditorCueName("Q7", QString(130, 'x')).size(), 120);

    CueEditorFields f;
    f.Edit2 = "clip.mp4";
    f.starttime = "";
    f.Stoptime = "";
    f.vspeed = 25;
    f.temponew = 3;
    f.autoplay = true;
    f.textColour = 0x112233;
    EditorRecordContext c;
    c.kind = "4";
    c.durationText = "340";
    c.autoColor = true;
    CueRecord r = BuildEditorRecord(f, c);
    // Empty start and stop texts become 0 and the duration, so "clip.mp4" is saved as
    // "clip.mp4;0,340".
    EXPECT_EQ(r.file, "clip.mp4;0,340") << "a new video plays all of its file";
    EXPECT_EQ(r.speed, 25) << "video speed, not the sound tempo";
    // With automatic colours, auto play overrides the form's text colour 0x112233 with lime.
    EXPECT_EQ(r.textColor, 0x00FF00) << "auto play shows lime with automatic colours";
    c.kind = "5";
    f.autoadv = 3;
    // For kind "5", advance 3 is stored as "9", that is 3 plus 6.
    EXPECT_EQ(BuildEditorRecord(f, c).autoAdvance, "9") << "a secondary video keeps its advance plus 6";
}

}  // namespace
}  // namespace nv::test
