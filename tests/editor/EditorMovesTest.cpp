// The cue editor's arrows, typed positions, "Same" and the refusals, on a real show file: what
// the file holds afterwards, where the selection and the position field are, and that one move
// is one undo step giving the file back byte for byte.
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "editor/ShowEdits.h"
#include "show/ShowControl.h"

namespace nv::test {
namespace {

// The fixture loads a show into the editor through EditorFixture and adds a ShowEdits history over
// the same file. Every move the editor makes reaches the file through that history, so the tests
// can check both the file and the undo steps.
class EditorMovesTest : public ::testing::Test, public EditorFixture {
  protected:
    // Seven sound cues on the three tone files; cue 7 acts on cue 5, cue 6 waits on cue 4.
    void LoadSeven() {
        std::vector<CueRecord> show;
        for (int i = 1; i <= 7; ++i)
            show.push_back(SoundCue(QStringLiteral("S%1-Cue %1").arg(i), i % 2 ? "a.wav" : "b.wav"));
        show[6] = ControlCue("C1-Down", 5, 3);
        show[5].timeLine = true;
        show[5].timeLineCue = 4;
        show[5].timeLineSpot = 2;
        Load(show);
        // The hook is set after Load. Each record change the editor asks for goes through
        // edits.Apply, so a move becomes an entry in the same history the undo test inspects.
        editor.applyEdit = [this](const QString& what, const CueEditor::RecordsChange& change,
                                  QString* error) { return edits.Apply(what, change, error); };
    }
    // Clearing op after OpenForEdit means later checks of op.titles() see only the prompts raised
    // by the move itself, not any raised while opening.
    void Edit(int row) {
        Select(row);
        ASSERT_TRUE(editor.OpenForEdit());
        op.Clear();
    }
    QStringList Names() {
        QStringList out;
        for (const CueRecord& r : Records())
            out << r.name;
        return out;
    }

    // EditorFixture is a base, so it is built before this member; cues.File() therefore already
    // exists when the history is created.
    ShowEdits edits{cues.File()};
};

TEST_F(EditorMovesTest, ArrowsAndTypedPositionsMoveTheCueAndItsReferences) {
    struct Case {
        const char* what;
        int row;              // the cue edited
        int typed;            // 0: none
        bool down;            // the arrow pressed
        int newRow;           // where the cue is afterwards
        const char* control;  // cue 7's File afterwards
    } cases[] = {
        {"cue 5 up", 4, 0, false, 3, "4"},
        {"cue 5 down", 4, 0, true, 5, "6"},
        {"typed 2 for cue 6, down arrow", 5, 2, true, 1, "6"},
        {"typed 2 for cue 6, up arrow", 5, 2, false, 1, "6"},
        {"typed 6 for cue 2, up arrow", 1, 6, false, 5, "4"},
        {"first up: nothing", 0, 0, false, 0, "5"},
        {"last down: nothing", 6, 0, true, 6, "5"},
        {"typed past the end: nothing", 2, 9, true, 2, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The show is reloaded for each case, and edits.Clear() at the end of the loop empties the
        // history, so cases never see each other's moves.
        LoadSeven();
        const QString name = Names()[c.row];
        Edit(c.row);
        if (c.typed) editor.CuenumTyped(c.typed);
        // With no position typed the freshly opened form has save on; a typed position turns it
        // off before any arrow is pressed.
        EXPECT_EQ(editor.State().SaveEnabled, c.typed == 0);
        if (c.down)
            editor.CueDnClick();
        else
            editor.CueUpClick();
        EXPECT_EQ(Names()[c.newRow], name);
        EXPECT_EQ(show->CurrentRow(), c.newRow) << "the selection follows the cue";
        // Cuenum is one-based, so row 3 shows as 4.
        EXPECT_EQ(editor.State().Cuenum, c.newRow + 1);
        EXPECT_EQ(cues.CueName(c.newRow), name) << "the list matches the file";
        const std::vector<CueRecord> records = Records();
        // The control cue is found by name rather than by row, so this check does not depend on
        // where the moves left it.
        const auto control = std::find_if(records.begin(), records.end(),
                                          [](const CueRecord& r) { return r.name == "C1-Down"; });
        ASSERT_NE(control, records.end());
        EXPECT_EQ(control->file, c.control);
        // Cleanup after every press: the save buttons stay off, nothing is pending.
        EXPECT_FALSE(editor.State().SaveEnabled);
        EXPECT_FALSE(editor.State().MovePending);
        EXPECT_TRUE(editor.State().CuenumHint.isEmpty());
        EXPECT_TRUE(editor.State().CloseAllowed);
        EXPECT_TRUE(op.titles().isEmpty());
        edits.Clear();
    }
}

TEST_F(EditorMovesTest, AMoveWaitingOnTheCueAboveChangesOnlyTheMovedRecord) {
    LoadSeven();
    const std::vector<CueRecord> before = Records();
    Edit(5);  // cue 6 waits on cue 4; moving it above cue 5 leaves cue 4 at line 4
    editor.CueUpClick();
    editor.CueUpClick();  // above cue 4 itself: its wait now names line 5
    const std::vector<CueRecord> after = Records();
    EXPECT_EQ(after[3].name, before[5].name);
    EXPECT_EQ(after[3].timeLineCue, 5);
    // Whole records are compared, so passing cue 6 up changes nothing in the cues it passed.
    EXPECT_EQ(after[4], before[3]) << "the cue above keeps its own fields";
    EXPECT_EQ(after[5], before[4]);
}

TEST_F(EditorMovesTest, ATypedMoveIsOneUndoStepGivingTheFileBack) {
    LoadSeven();
    const QByteArray original = FileBytes();
    Edit(5);
    editor.CuenumTyped(2);
    editor.CueUpClick();
    const QByteArray moved = FileBytes();
    ASSERT_NE(moved, original);
    ASSERT_TRUE(edits.CanUndo());
    ASSERT_TRUE(edits.Undo());
    EXPECT_EQ(FileBytes(), original);
    EXPECT_FALSE(edits.CanUndo()) << "four single steps, one undo";
    ASSERT_TRUE(edits.Redo());
    EXPECT_EQ(FileBytes(), moved);
}

TEST_F(EditorMovesTest, UnsavedChangesOrANewCueAreNotMoved) {
    LoadSeven();
    const QByteArray original = FileBytes();
    Edit(4);
    // Modified() marks the form as holding unsaved edits. A move asked for now is refused with a
    // message, and the file is left as it was.
    editor.Modified();
    editor.CueUpClick();
    EXPECT_EQ(op.titles(), QStringList{"Cannot be moved yet"});
    EXPECT_EQ(FileBytes(), original);
    EXPECT_TRUE(editor.State().SaveEnabled) << "a refused move leaves the form as it was";

    op.Clear();
    Select(2);
    // A cue opened with OpenForNew is not in the file yet. The arrows refuse it, and DeleteClick
    // returns false without touching the file.
    editor.OpenForNew(EditorMode::Insert, {});
    editor.CueDnClick();
    EXPECT_EQ(op.titles(), QStringList{"Cannot be moved yet"});
    EXPECT_EQ(FileBytes(), original);
    EXPECT_FALSE(editor.DeleteClick());
    EXPECT_EQ(FileBytes(), original) << "Delete in a new cue deletes no other cue";
}

TEST_F(EditorMovesTest, ExitAsksAboutATypedPositionAndMovesOnYes) {
    LoadSeven();
    Edit(5);
    editor.CuenumTyped(2);
    op.Answer(mbYes);
    ASSERT_TRUE(editor.Exit());
    EXPECT_EQ(op.titles(), QStringList{"Unsaved Movement"});
    EXPECT_EQ(Names()[1], "S6-Cue 6");
}

TEST_F(EditorMovesTest, SameCopiesThePreviousCuesSettingsButNotItsKindOrTriggers) {
    LoadSeven();
    CueRecord previous = SoundCue("LX12-Warm wash", "b.wav");
    previous.startLeft = 40;
    previous.startRight = 60;
    previous.endLeft = previous.endRight = 20;
    previous.mixTime = 35;
    previous.loopMode = "1";
    previous.eq = {1, -2, 3, -4, 5};
    previous.reverb1 = -7;
    previous.reverb2 = 900;
    previous.autoFade = -25;
    previous.videoX = 10;
    previous.videoY = 20;
    previous.videoWidth = 30;
    previous.videoHeight = 40;
    previous.mask = true;
    previous.autoAdvance = "7";
    previous.autoPlay = "1";
    previous.speakers = 5;
    previous.hotKey = 3;
    previous.action = "4";
    previous.textColor = 255;
    std::vector<CueRecord> show{SoundCue("S1-Top", "a.wav"), previous, SoundCue("S3-Third", "c.wav")};
    Load(show);

    Edit(0);
    const CueEditorFields first = editor.Form();
    EXPECT_FALSE(editor.CloneClick()) << "cue 1 has no previous cue";
    EXPECT_EQ(editor.Form().Edit1, first.Edit1);
    EXPECT_FALSE(editor.State().CueModified);

    Edit(2);
    // The hot key is set to 5 before cloning, so the expected "0" shows the clone clears it rather
    // than leaving the form's value.
    editor.Form().cuekey = "5";
    ASSERT_TRUE(editor.CloneClick());
    const CueEditorFields& f = editor.Form();
    // The previous name "LX12-Warm wash" is split at its dash into the call LX12 and the text Warm
    // wash.
    EXPECT_EQ(f.Edit3, "LX12");
    EXPECT_EQ(f.Edit1, "Warm wash");
    EXPECT_EQ(f.Edit2, "b.wav");
    EXPECT_EQ((std::vector<int>{f.StartLeft, f.StartRight, f.EndLeft, f.EndRight}),
              (std::vector<int>{40, 60, 20, 20}));
    EXPECT_EQ(f.MixTime, "35");
    EXPECT_TRUE(f.loop);
    EXPECT_EQ(f.Eq, (std::array<int, 5>{1, -2, 3, -4, 5}));
    EXPECT_EQ(f.Reverb1, -7);
    EXPECT_EQ(f.Reverb2, 900);
    // The stored auto fade of -25 is shown in the form as "25".
    EXPECT_EQ(f.fadetime, "25");
    EXPECT_EQ((QStringList{f.Xvpos, f.Yvpos, f.Xvsize, f.Yvsize}), (QStringList{"10", "20", "30", "40"}));
    EXPECT_TRUE(f.maskcheck);
    EXPECT_EQ(f.autoadv, 1) << "a secondary video's stored advance is the position + 6";
    EXPECT_TRUE(f.autoplay);
    EXPECT_EQ(f.Speakers, "5");
    EXPECT_EQ(f.cuekey, "0") << "the hot key is cleared";
    EXPECT_NE(f.cueaction, "4") << "the action is not copied";
    EXPECT_TRUE(editor.State().CueModified);
}

}  // namespace
}  // namespace nv::test
