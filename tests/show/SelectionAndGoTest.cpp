// Selecting a cue and firing it: the chain is ready after the selection, Go starts it from its
// start time, the mix moves it from its start to its end levels, and the bad rows of a show are
// reported without playing anything.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "ShowFixture.h"
#include "show/RunTimer.h"
#include "show/ShowColours.h"

namespace nv::test {
namespace {

class SelectionAndGoTest : public ::testing::Test, public ShowFixture {
  protected:
    void SetUp() override {
        WriteTone(dir.file("a.wav"), 2.0, 8000);
        WriteTone(dir.file("b.wav"), 2.0, 16000);
    }
};

TEST_F(SelectionAndGoTest, SelectionPreparesTheChainAndGoPlaysIt) {
    CueRecord a = SoundCue("sq1-Intro", "a.wav");
    a.startTime = 0.5;
    Load({a, SoundCue("sq2-Next", "b.wav")});
    Select(0);

    EXPECT_TRUE(show->State().SelectionDone);
    EXPECT_NE(Stream(0), 0u);
    EXPECT_EQ(Cell(CueCol::StopTime, 0), "2.00");  // -1 means "to the end of the file"
    EXPECT_EQ(show->Panel().CueTime, "00:01");
    EXPECT_EQ(cues.Grid().Cell(4, 0).text, "00:01");
    EXPECT_EQ(show->Panel().PlayCaption, "&Play\r\n#1");
    EXPECT_TRUE(show->Panel().PlayEnabled);
    EXPECT_FLOAT_EQ(Level(), 0.0f);

    Go();
    EXPECT_TRUE(Running(0));
    EXPECT_EQ(Strip(0), ShowColour::Running);
    EXPECT_TRUE(show->RunTimerT.Enabled());
    EXPECT_NEAR(Level(), 8000.0 / 32768, 0.01);
    EXPECT_NEAR(Position(Stream(0)), 0.55, 0.02);

    // Go again while it plays changes nothing: no restart from the start time.
    Render(0.2);
    Go();
    EXPECT_NEAR(Position(Stream(0)), 0.75, 0.02);

    // The cue call caption names the cue in capitals.
    show->State().PlayCaptionMode = 1;
    Select(1);
    EXPECT_EQ(show->Panel().PlayCaption, "&Play\r\nSQ2");
}

TEST_F(SelectionAndGoTest, MixSlidesFromStartToEndLevels) {
    CueRecord a = SoundCue("mix", "a.wav");
    a.startLeft = a.startRight = 100;
    a.endLeft = a.endRight = 50;
    a.mixTime = 10;
    Load({a});
    Select(0);
    Go();
    const audio::DWORD ch = Stream(0);
    EXPECT_NEAR(Volume(ch), 1.0f, 0.05f);
    Render(0.5);
    EXPECT_NEAR(Volume(ch), 0.75f, 0.05f);
    Render(0.6);
    EXPECT_NEAR(Volume(ch), 0.5f, 0.01f);
}

TEST_F(SelectionAndGoTest, StopTimeEndsTheCueAndAdvanceAtEndMovesOn) {
    CueRecord a = SoundCue("stop early", "a.wav");
    a.stopTime = 0.5;
    a.autoAdvance = QStringLiteral("1");
    Load({a, SoundCue("next", "b.wav")});
    Select(0);
    Go();
    Render(0.4);
    EXPECT_TRUE(Running(0));
    Render(0.2);
    EXPECT_FALSE(Running(0));
    EXPECT_EQ(Strip(0), ShowColour::Ended);
    EXPECT_EQ(cues.CurrentRow, 1);
    EXPECT_FLOAT_EQ(Level(), 0.0f);
}

TEST_F(SelectionAndGoTest, AdvanceAtStartMovesOnAfterAStartButNotDuringACheck) {
    CueRecord a = SoundCue("start", "a.wav");
    a.autoAdvance = QStringLiteral("2");
    Load({a, SoundCue("next", "b.wav"), SoundCue("third", "b.wav")});
    Select(0);
    Go();
    EXPECT_EQ(cues.CurrentRow, 1);

    show->Transports().btnStopAllClick();
    Select(0);
    show->State().HoldAdvance = true;
    Go();
    EXPECT_TRUE(Running(0));
    EXPECT_EQ(cues.CurrentRow, 0);

    // A start that fails does not advance either.
    show->State().HoldAdvance = false;
    Cell(CueCol::StartTime, 0) = QStringLiteral("60");
    show->Transports().btnStopAllClick();
    Select(0);
    Go();
    EXPECT_EQ(cues.CurrentRow, 0);
}

TEST_F(SelectionAndGoTest, StartBeyondTheFileIsReportedAndNothingPlays) {
    CueRecord a = SoundCue("late", "a.wav");
    a.startTime = 30;
    a.stopTime = 40;
    Load({a});
    Select(0);
    Go();
    ASSERT_FALSE(op.messages().empty());
    EXPECT_EQ(op.messages().back().title, "Cue Start time error");
    EXPECT_EQ(op.messages().back().text, "The requested position is invalid.");
    EXPECT_FALSE(Running(0));
    EXPECT_FLOAT_EQ(Level(), 0.0f);
}

TEST_F(SelectionAndGoTest, BadRowsAreReportedAndPlayNothing) {
    CueRecord missing = SoundCue("gone", "missing.wav");
    CueRecord textual = SoundCue("text", "a.wav");
    Load({missing, textual, ControlCue("past the end", 40, 4), ControlCue("itself", 4, 0)});

    Select(0);
    ASSERT_FALSE(op.messages().empty());
    EXPECT_EQ(op.messages().back().title, "Missing Sound File");
    EXPECT_FALSE(show->Panel().PlayEnabled);
    EXPECT_EQ(show->Panel().PlayCaption, "&Play");

    // Text in numeric columns reads as 0.
    Cell(CueCol::StartTime, 1) = QStringLiteral("soon");
    Cell(CueCol::MixTime, 1) = QStringLiteral("x");
    Select(1);
    Go();
    EXPECT_TRUE(Running(1));
    show->Transports().btnStopAllClick();

    for (int row : {2, 3}) {
        op.Clear();
        Select(row);
        Go();
        EXPECT_TRUE(op.messages().empty()) << row;
        EXPECT_FLOAT_EQ(Level(), 0.0f) << row;
    }
}

TEST_F(SelectionAndGoTest, CrossFadeWithoutMixTimeStopsTheOtherCueAtOnce) {
    CueRecord b = SoundCue("over", "b.wav");
    b.crossFade = QStringLiteral("1");
    b.crossFadeCue = 1;
    Load({SoundCue("first", "a.wav"), b});
    Select(0);
    Go();
    Render(0.1);
    Select(1);
    Go();
    EXPECT_FALSE(Running(0));
    EXPECT_EQ(Strip(0), ShowColour::Ended);
    EXPECT_NEAR(Level(), 16000.0 / 32768, 0.01);
}

TEST_F(SelectionAndGoTest, CrossFadeWithMixTimeFadesTheOtherCueOut) {
    CueRecord b = SoundCue("over", "b.wav");
    b.crossFade = QStringLiteral("1");
    b.crossFadeCue = 1;
    b.mixTime = 5;
    Load({SoundCue("first", "a.wav"), b});
    Select(0);
    Go();
    Select(1);
    Go();
    Render(0.3);
    EXPECT_TRUE(Running(0));
    Render(0.4);  // 5 tenths stretched by 1.2: over after 0.6 s
    EXPECT_FALSE(Running(0));
    EXPECT_TRUE(Running(1));
}

TEST_F(SelectionAndGoTest, VampCueStartsWhereItsChannelStandsAndLoops) {
    CueRecord v = SoundCue("vamp", "a.wav");
    v.loopMode = QStringLiteral("2");
    v.startTime = 0.5;
    v.stopTime = 0.8;
    Load({v});
    Select(0);
    Go();
    EXPECT_NEAR(Position(Stream(0)), 0.0, 0.02);
    Render(1.0);
    // 0.8 s to the loop point, then round 0.5..0.8 again: still inside the section.
    const double p = Position(Stream(0));
    EXPECT_GE(p, 0.49);
    EXPECT_LE(p, 0.81);
    EXPECT_TRUE(Running(0));
    EXPECT_GT(Level(), 0.2f);
}

TEST_F(SelectionAndGoTest, FirstSelectionAfterALoadStopsEverything) {
    Load({SoundCue("first", "a.wav"), SoundCue("second", "b.wav")});
    Select(0);
    Go();
    EXPECT_TRUE(Running(0));
    CueRecord autoPlay = SoundCue("second", "b.wav");
    autoPlay.autoPlay = QStringLiteral("1");
    Load({SoundCue("first", "a.wav"), autoPlay});
    Select(1);
    EXPECT_FALSE(show->State().StopAllOnNextSelect);
    EXPECT_FALSE(Running(0));
    // Stop All itself plays nothing; the selection after it still plays a cue that plays when selected.
    EXPECT_TRUE(Running(1));
    EXPECT_NEAR(Level(), 16000.0 / 32768, 0.01);
}

TEST_F(SelectionAndGoTest, StopAllRightAfterALoadPlaysNothingAndKeepsTheSelectionReady) {
    CueRecord autoPlay = SoundCue("second", "b.wav");
    autoPlay.autoPlay = QStringLiteral("1");
    Load({SoundCue("first", "a.wav"), autoPlay});
    Select(1);
    ASSERT_TRUE(Running(1));
    // Loaded again with the cue that plays when selected still selected, then Stop All pressed:
    // that is the Stop All the load waits for, and it must not start the cue.
    Load({SoundCue("first", "a.wav"), autoPlay});
    ASSERT_EQ(cues.CurrentRow, 1);
    show->State().LastSoundRow = -1;  // set by every start of a sound cue
    show->Transports().btnStopAllClick();
    EXPECT_EQ(show->State().LastSoundRow, -1) << "the line was started and cut off";
    EXPECT_FALSE(show->State().StoppingAll);
    EXPECT_FALSE(show->State().StopAllOnNextSelect);
    EXPECT_FALSE(Running(1));
    EXPECT_NE(Stream(1), 0u) << "the selected line is ready for Go";
    Render(0.1);
    EXPECT_FLOAT_EQ(Level(), 0.0f);
}

TEST_F(SelectionAndGoTest, CommandCuesMoveOnOnlyWhenTheirLinkSentThem) {
    CueRecord midi = SoundCue("Midi Control", "91.3C.40");
    midi.kind = QStringLiteral("6");
    CueRecord mixer = SoundCue("Mutes", "2,5-6");
    mixer.kind = QStringLiteral("10");
    mixer.autoAdvance = QStringLiteral("1");
    CueRecord still = mixer;
    still.autoAdvance = QStringLiteral("0");
    Load({midi, mixer, still, SoundCue("end", "b.wav")});

    QStringList parsed, fired;
    bool sends = false;
    ShowHooks& h = show->Hooks();
    h.midiParse = [&](const QString& text) { return parsed << "midi " + text, true; };
    h.mixerParse = [&](const QString& text) { return parsed << "mixer " + text, true; };
    h.midiCue = [&](int row) { return fired << QString::number(row), sends; };
    h.mixerCue = h.midiCue;

    struct Case {
        int row;
        bool sends;
        int selectedAfter;
    } cases[] = {
        {0, false, 0},  // a MIDI cue that did not go out keeps the selection
        {0, true, 1},   // one that did moves on whatever its advance setting
        {1, false, 1},  // a mixer cue without a range keeps it
        {1, true, 2},   // with one it moves on as its advance says
        {2, true, 2},   // ... and not when it says no advance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row * 10 + c.sends);
        parsed.clear();
        fired.clear();
        sends = c.sends;
        Select(c.row);
        ASSERT_FALSE(parsed.isEmpty());
        EXPECT_EQ(parsed.last(), (c.row == 0 ? "midi " : "mixer ") + Cell(CueCol::File, c.row));
        Go();
        EXPECT_EQ(fired, QStringList{QString::number(c.row)})
            << "the link is asked even when it will not advance";
        EXPECT_EQ(cues.CurrentRow, c.selectedAfter);
    }

    // A kind whose link this program lacks fires nothing and moves nothing, and the log says so.
    h.midiCue = nullptr;
    Select(0);
    Go();
    EXPECT_EQ(cues.CurrentRow, 0);
}

TEST_F(SelectionAndGoTest, MidiPausesAndStopsTheCueOfItsLine) {
    Load({SoundCue("a", "a.wav"), SoundCue("b", "b.wav")});
    Select(0);
    Go();
    Select(1);
    Go();
    Render(0.2);
    show->PauseRow(0);
    EXPECT_TRUE(show->MixerPaused(0));
    EXPECT_TRUE(show->MixerPlaying(1));
    // Resume finds the cue MIDI paused, though Go fired another one last.
    show->Transports().btnNotClick();
    EXPECT_TRUE(show->MixerPlaying(0));

    // MIDI selects the line of its note first, then stops and rewinds it.
    Select(0);
    EXPECT_TRUE(show->MixerPlaying(0));
    show->StopAndRewind(0);
    EXPECT_FALSE(show->MixerPlaying(0));
    EXPECT_TRUE(show->State().SelectionDone);
    EXPECT_NE(Stream(0), 0u) << "rewound: the cue is ready to play again";
    EXPECT_TRUE(show->Panel().PlayEnabled);
}

TEST_F(SelectionAndGoTest, ASecondPlayWithinTheGuardIsIgnored) {
    CueRecord a = SoundCue("a", "a.wav");
    a.autoAdvance = QStringLiteral("2");  // moves on at its start
    CueRecord b = SoundCue("b", "b.wav");
    b.autoAdvance = QStringLiteral("2");
    Load({a, b, SoundCue("c", "a.wav")});
    show->Options().goGuardMs = 300;
    Select(0);
    show->Go().GoWhenReady(QStringLiteral("button"), false);
    EXPECT_TRUE(show->MixerPlaying(0));
    EXPECT_EQ(cues.CurrentRow, 1);
    // The nervous second press, from the button or a remote: line 2 stays where it is.
    show->Go().GoWhenReady(QStringLiteral("button"), false);
    show->GoRemote();
    EXPECT_FALSE(show->MixerPlaying(1));
    EXPECT_EQ(cues.CurrentRow, 1);
    // Well after the guard a Play fires again.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 700)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    show->GoRemote();
    EXPECT_TRUE(show->MixerPlaying(1));
}

}  // namespace
}  // namespace nv::test
