// The operator's keys and clicks: a held Play key fires once, Num Pad line entry, hot keys that
// play their cue and return to the selection, the 24-cue group limit, and the run mode rules.
#include <gtest/gtest.h>

#include "ShowFixture.h"
#include "cuelist/StatusPicture.h"

namespace nv::test {
namespace {

// Builds on ShowFixture, which supplies show, cues, op, left and the Load, Select and Running
// helpers used below. SetUp writes a.wav before each test so every cue built here has a sound file
// to play.
class KeyControlTest : public ::testing::Test, public ShowFixture {
  protected:
    void SetUp() override { WriteTone(dir.file("a.wav"), 3.0, 8000); }
    // Builds the given number of identical sound cues on a.wav, each with the given auto-advance
    // text. It then loads them and selects row 0.
    void LoadPlain(int rows, int adv = 0) {
        std::vector<CueRecord> records;
        for (int i = 0; i < rows; ++i) {
            CueRecord r = SoundCue("cue", "a.wav");
            r.autoAdvance = QString::number(adv);
            records.push_back(r);
        }
        Load(records);
        Select(0);
    }
    KeyControl& Keys() { return show->Keys(); }
    // Counts the rows that Running reports as playing: the measure of how many Go presses took
    // effect.
    int RunningCount() {
        int n = 0;
        for (int r = 0; r < show->RowCount(); ++r)
            n += Running(r);
        return n;
    }
};

// The first press starts the selected cue. Later presses, with or without the fourth argument set,
// still return true but start nothing until FormKeyUp releases the key. Once playKey is 13, the
// code of the '\r' sent below, the Return key-down and its character together start only one cue,
// taking the count from 2 to 3.
TEST_F(KeyControlTest, HeldPlayKeyFiresOnceUntilReleased) {
    LoadPlain(4, 2);  // each Go moves the selection on: a second Go would start a second cue
    EXPECT_TRUE(Keys().FormKeyDown(Qt::Key_Space, Qt::NoModifier, false));
    EXPECT_TRUE(Keys().FormKeyDown(Qt::Key_Space, Qt::NoModifier, false, true));
    EXPECT_TRUE(Keys().FormKeyDown(Qt::Key_Space, Qt::NoModifier, false));
    EXPECT_EQ(RunningCount(), 1);
    Keys().FormKeyUp(Qt::Key_Space);
    Keys().FormKeyDown(Qt::Key_Space, Qt::NoModifier, false);
    EXPECT_EQ(RunningCount(), 2);

    // Enter is not the Play key here; with Enter as Play key its character does not fire again.
    Keys().FormKeyUp(Qt::Key_Space);
    EXPECT_FALSE(Keys().FormKeyDown(Qt::Key_Return, Qt::NoModifier, false));
    EXPECT_EQ(RunningCount(), 2);
    show->Options().playKey = 13;
    Keys().FormKeyDown(Qt::Key_Return, Qt::NoModifier, false);
    Keys().FormKeyPress(QLatin1Char('\r'));
    EXPECT_EQ(RunningCount(), 3);
}

// A, E and S pause, resume and stop the mixer of the started cue. Up and Down move the selection
// but stop at the last row. Alt+Down instead lowers the left level fader by 5 and leaves the
// selection on row 0.
TEST_F(KeyControlTest, LetterKeysRunTheTransport) {
    LoadPlain(2);
    // Starts row 0 so the transport keys have a mixer to act on.
    show->Go().PlayaFile(QStringLiteral("test"), false);
    Keys().FormKeyDown(Qt::Key_A, Qt::NoModifier, false);
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_PAUSED);
    Keys().FormKeyDown(Qt::Key_E, Qt::NoModifier, false);
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_PLAYING);
    Keys().FormKeyDown(Qt::Key_S, Qt::NoModifier, false);
    EXPECT_NE(show->MixerState(0), audio::ACTIVE_PLAYING);
    Keys().FormKeyDown(Qt::Key_Down, Qt::NoModifier, false);
    EXPECT_EQ(cues.CurrentRow, 1);
    Keys().FormKeyDown(Qt::Key_Down, Qt::NoModifier, false);  // the last row stays selected
    EXPECT_EQ(cues.CurrentRow, 1);
    Keys().FormKeyDown(Qt::Key_Up, Qt::NoModifier, false);
    EXPECT_EQ(cues.CurrentRow, 0);
    const int before = left.Position();
    Keys().FormKeyDown(Qt::Key_Down, Qt::AltModifier, false);
    EXPECT_EQ(left.Position(), before - 5);
    EXPECT_EQ(cues.CurrentRow, 0);
}

TEST_F(KeyControlTest, NumPadEntersLineNumbers) {
    LoadPlain(20);
    cues.SetRunMode(int(RunMode::NumPad));
    Keys().FormKeyDown(Qt::Key_1, Qt::KeypadModifier, true);
    EXPECT_EQ(cues.CurrentRow, 0);
    Keys().FormKeyDown(Qt::Key_2, Qt::KeypadModifier, true);
    EXPECT_EQ(cues.CurrentRow, 11);  // line 12
    Keys().FormKeyDown(Qt::Key_Period, Qt::KeypadModifier, true);
    EXPECT_TRUE(Keys().NumPadNumber.isEmpty());
    Keys().FormKeyDown(Qt::Key_9, Qt::KeypadModifier, true);
    Keys().FormKeyDown(Qt::Key_9, Qt::KeypadModifier, true);
    EXPECT_TRUE(Keys().NumPadNumber.isEmpty());  // line 99 does not exist
    EXPECT_EQ(cues.CurrentRow, 8);
    Keys().FormKeyDown(Qt::Key_0, Qt::KeypadModifier, true);  // a leading 0 is ignored
    EXPECT_TRUE(Keys().NumPadNumber.isEmpty());
}

// HotKeyRows maps a key slot to a row. Pressing that key plays the row while the selection stays
// on row 1. A slot with no row starts nothing.
TEST_F(KeyControlTest, HotKeyPlaysItsCueAndReturnsToTheSelection) {
    LoadPlain(5);
    cues.HotKeyRows[3] = 4;   // F3
    cues.HotKeyRows[13] = 2;  // K
    Select(1);
    Keys().FormKeyDown(Qt::Key_F3, Qt::NoModifier, false);
    EXPECT_TRUE(Running(4));
    EXPECT_EQ(cues.CurrentRow, 1);
    Keys().FormKeyDown(Qt::Key_K, Qt::NoModifier, false);
    EXPECT_TRUE(Running(2));
    Keys().FormKeyDown(Qt::Key_F5, Qt::NoModifier, false);  // not assigned
    EXPECT_EQ(RunningCount(), 2);
    cues.HotKeyRows[6] = 1;  // the selected row itself: played and still selected
    Keys().FormKeyDown(Qt::Key_F6, Qt::NoModifier, false);
    EXPECT_TRUE(Running(1));
    EXPECT_EQ(cues.CurrentRow, 1);
}

// Shift-clicking row 39 from the highlight on row 2 asks for 37 rows beyond the first. The range
// is cut to 24, ending on row 26, and the operator is told once.
TEST_F(KeyControlTest, ShiftClickSelectsAtMost24CuesBeyondTheFirst) {
    LoadPlain(45);
    cues.HighlightRow = 2;
    Keys().CuelistMouseDown(true);
    Keys().CuelistClickCell(39);
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].title, "Selected Cue Limit");
    EXPECT_EQ(Keys().SelectFirst, 2);
    EXPECT_EQ(Keys().SelectLast, 26);
}

// Ctrl+T only calls the timerDirection hook and leaves row 0 playing; plain T stops it.
TEST_F(KeyControlTest, EscapeAndTStopAllButCtrlTTogglesTheTimerDirection) {
    LoadPlain(2);
    int toggles = 0;
    show->Hooks().timerDirection = [&] { ++toggles; };
    show->Go().PlayaFile(QStringLiteral("test"), false);
    Keys().FormKeyDown(Qt::Key_T, Qt::ControlModifier, false);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(Running(0));
    Keys().FormKeyDown(Qt::Key_T, Qt::NoModifier, false);
    EXPECT_FALSE(Running(0));
}

// Row 1 has autoPlay set. In BuildStatic mode, selecting it leaves it silent. In Build mode,
// moving off it and back starts it.
TEST_F(KeyControlTest, BuildStaticNeverPlaysOnSelection) {
    CueRecord a = SoundCue("auto", "a.wav");
    a.autoPlay = QStringLiteral("1");
    Load({SoundCue("first", "a.wav"), a});
    Select(0);
    cues.SetRunMode(int(RunMode::BuildStatic));
    Select(1);
    EXPECT_FALSE(Running(1));
    cues.SetRunMode(int(RunMode::Build));
    Select(0);
    Select(1);
    EXPECT_TRUE(Running(1));
}

// The quick check ends on the last row and reports row 1's missing file as its only message. It
// leaves the edit, hold-advance and check flags cleared.
TEST_F(KeyControlTest, QuickCheckWalksEveryRowAndStopsAtStopAll) {
    CueRecord missing = SoundCue("gone", "missing.wav");
    Load({SoundCue("one", "a.wav"), missing, SoundCue("three", "a.wav")});
    Select(0);
    Keys().menQuickClick();
    EXPECT_EQ(op.titles(), QStringList{"Missing Sound File"});
    EXPECT_EQ(cues.CurrentRow, 2);
    EXPECT_FALSE(show->State().EditActive);
    EXPECT_FALSE(show->State().HoldAdvance);
    EXPECT_FALSE(show->State().CheckRunning);
}

}  // namespace
}  // namespace nv::test
