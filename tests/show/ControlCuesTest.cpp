// Control cues acting on a playing, paused or stopped target, delay cues holding the list, and the
// transport: stop, pause and resume (with frozen fades), Stop All from every state, rewind.
#include <gtest/gtest.h>

#include "ShowFixture.h"
#include "show/ShowColours.h"

namespace nv::test {
namespace {

// SetUp writes a 3 s tone at level 8000 as a.wav for every test, and StartTarget reuses it for
// rows 0 and 2.
class ControlCuesTest : public ::testing::Test, public ShowFixture {
  protected:
    void SetUp() override { WriteTone(dir.file("a.wav"), 3.0, 8000); }

    // Row 0 plays a.wav; row 1 is the control cue; row 2 a plain cue to advance to.
    void StartTarget(const CueRecord& control) {
        Load({SoundCue("target", "a.wav"), control, SoundCue("after", "a.wav")});
        Select(0);
        Go();
        // The 0.1 s render lets the target sound before row 1 is selected.
        Render(0.1);
    }
};

// Each case names the control cue's action, the target's state before that cue fires and the state
// expected after. For example, action 1 pauses a playing target but resumes a paused one, while
// action 4 on an already stopped target leaves it stopped.
TEST_F(ControlCuesTest, ActionsOnAPlayingPausedAndStoppedTarget) {
    enum class Before { Playing, Paused, Stopped };
    enum class After { Playing, Paused, Stopped };
    struct Case {
        int action;
        Before before;
        After after;
    } cases[] = {
        {4, Before::Playing, After::Stopped}, {1, Before::Playing, After::Paused},
        {1, Before::Paused, After::Playing},  {2, Before::Paused, After::Playing},
        {0, Before::Playing, After::Playing}, {4, Before::Stopped, After::Stopped},
        {0, Before::Stopped, After::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " before " << int(c.before));
        StartTarget(ControlCue("control", 1, c.action));
        // The paused and stopped starting states are made directly at the mixer or transport, not
        // through a control cue.
        if (c.before == Before::Paused) audio::ChannelPause(Mixer(0));
        if (c.before == Before::Stopped) show->Transports().StopPlay(0);
        Select(1);
        Go();
        Render(0.1);
        const unsigned state = show->MixerState(0);
        switch (c.after) {
            case After::Playing:
                EXPECT_EQ(state, audio::ACTIVE_PLAYING);
                EXPECT_GT(Level(), 0.1f);
                break;
            case After::Paused:
                EXPECT_EQ(state, audio::ACTIVE_PAUSED);
                // A paused target keeps the Target colour and makes no sound.
                EXPECT_EQ(Strip(0), ShowColour::Target);
                EXPECT_FLOAT_EQ(Level(), 0.0f);
                break;
            case After::Stopped:
                // Any state other than playing counts as stopped here; only silence is also
                // required.
                EXPECT_NE(state, audio::ACTIVE_PLAYING);
                EXPECT_FLOAT_EQ(Level(), 0.0f);
                break;
        }
        // Stop All between cases, so the next StartTarget begins with nothing sounding.
        show->Transports().btnStopAllClick();
    }
}

// A stop control with autoAdvance "1" stops row 0 and moves the selection to row 2 at once, with
// no render in between.
TEST_F(ControlCuesTest, StopWithAdvanceAtEndMovesTheSelectionOn) {
    CueRecord c = ControlCue("stop line 1", 1, 4);
    c.autoAdvance = QStringLiteral("1");
    StartTarget(c);
    Select(1);
    Go();
    EXPECT_FALSE(Running(0));
    EXPECT_EQ(cues.CurrentRow, 2);
}

TEST_F(ControlCuesTest, LevelChangeKeepsTheTargetRunningAndEndsTheControlRow) {
    // The fourth argument is the fade time in tenths, so 5 means 0.5 s. The 0.6 s render covers
    // that fade, and the end level of 50 leaves the stream at volume 0.5. While fading, the
    // control row shows Running; once the fade lands, it shows Ended and stops running.
    CueRecord c = ControlCue("down", 1, 0, 5);
    c.endLeft = c.endRight = 50;
    StartTarget(c);
    Select(1);
    Go();
    EXPECT_EQ(Strip(1), ShowColour::Running);
    EXPECT_EQ(Strip(0), ShowColour::Target);
    Render(0.6);
    EXPECT_NEAR(Volume(Stream(0)), 0.5f, 0.01f);
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_PLAYING);
    EXPECT_EQ(Strip(1), ShowColour::Ended);
    EXPECT_FALSE(Running(1));
}

// Over a 0.5 s fade, the target is still audible at 0.3 s and silent by 0.7 s. Action 3 then
// leaves the mixer stopped and action 7 leaves it paused.
TEST_F(ControlCuesTest, FadeOutActionsEndOrPauseTheTarget) {
    for (int action : {3, 7}) {
        SCOPED_TRACE(action);
        StartTarget(ControlCue("fade", 1, action, 5));
        Select(1);
        Go();
        Render(0.3);
        EXPECT_GT(Level(), 0.0f);
        Render(0.4);
        EXPECT_FLOAT_EQ(Level(), 0.0f);
        EXPECT_EQ(show->MixerState(0), action == 3 ? audio::ACTIVE_STOPPED : audio::ACTIVE_PAUSED);
        show->Transports().btnStopAllClick();
    }
}

// Silence is reached within 0.7 s, so the 0.5 s out time sets the fade's length, not the 3 s given
// as the control's time.
TEST_F(ControlCuesTest, EndLevelsOfZeroFadeOverTheOutTime) {
    CueRecord c = ControlCue("silence", 1, 0, 30);
    c.endLeft = c.endRight = 0;
    c.outTime = 5;
    StartTarget(c);
    Select(1);
    Go();
    Render(0.7);
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_STOPPED);
}

TEST_F(ControlCuesTest, DelayCueCountsDownHoldsTheRowsBelowAndAdvances) {
    CueRecord running = SoundCue("below", "a.wav");
    // Row 3 is started before row 0. Because row 3 lies below the delay on row 1, its elapsed cell
    // should freeze while row 0's keeps counting.
    Load({SoundCue("above", "a.wav"), ControlCue("wait", 0, 0, 25), SoundCue("next", "a.wav"), running});
    Select(3);
    Go();
    Select(0);
    Go();
    Render(0.5);
    show->Runs().RunTimerTimer();
    const QString belowBefore = cues.Grid().Cell(3, 3).text;
    EXPECT_EQ(cues.Grid().Cell(3, 0).text, "00:00");

    Select(1);
    Go();
    // 25 tenths give a 2500 ms delay timer.
    EXPECT_EQ(show->TDelay.Interval(), 2500);
    EXPECT_TRUE(show->TDelay.Enabled());
    EXPECT_TRUE(Running(1));
    Render(1.2);
    show->Runs().RunTimerTimer();
    // After one run-timer tick, the delay's countdown cell shows 2.4.
    EXPECT_EQ(cues.Grid().Cell(4, 1).text, "2.4");
    EXPECT_EQ(cues.Grid().Cell(3, 0).text, "00:01");      // above the delay: still counting
    EXPECT_EQ(cues.Grid().Cell(3, 3).text, belowBefore);  // below it: held

    // Firing the delay timer by hand ends the delay, marks it DelayDone and moves the selection to
    // row 2.
    show->Runs().TDelayTimer();
    EXPECT_FALSE(Running(1));
    EXPECT_EQ(Strip(1), ShowColour::DelayDone);
    EXPECT_EQ(cues.CurrentRow, 2);
}

TEST_F(ControlCuesTest, PauseAndResumeActOnTheLastSoundCue) {
    Load({SoundCue("one", "a.wav"), SoundCue("two", "a.wav")});
    Transport& t = show->Transports();
    t.btnNotClick();  // nothing paused: nothing happens
    EXPECT_TRUE(op.messages().empty());

    Select(0);
    Go();
    Select(1);  // the selection moved on; Pause still means the cue that sounds
    // A left press is followed by the click, as with a real button. The pause then disables Play,
    // and resuming re-enables it.
    t.btnPauseMouseDown(Qt::LeftButton);
    t.btnPauseClick();
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_PAUSED);
    EXPECT_FALSE(show->Panel().PlayEnabled);
    t.btnNotClick();
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_PLAYING);
    EXPECT_TRUE(show->Panel().PlayEnabled);
}

// A left click pauses the mixer as well as freezing the fade. A right press and release only
// freezes the fade and leaves the mixer playing.
TEST_F(ControlCuesTest, PausedFadeResumesAtItsLevelAndFinishesOverTheTimeLeft) {
    // Every fade here takes 2 s; Pause comes 0.5 s into it and holds it for 0.5 s.
    enum class Fade { Button, ControlCue, In };
    struct Case {
        const char* what;
        Fade fade;
        Qt::MouseButton button;
    } cases[] = {
        {"Fade button, left", Fade::Button, Qt::LeftButton},
        {"Fade button, right", Fade::Button, Qt::RightButton},
        {"control-cue fade, left", Fade::ControlCue, Qt::LeftButton},
        {"control-cue fade, right", Fade::ControlCue, Qt::RightButton},
        {"fade-in, left", Fade::In, Qt::LeftButton},
        {"fade-in, right", Fade::In, Qt::RightButton},
    };
    WriteTone(dir.file("long.wav"), 6.0, 8000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CueRecord sound = SoundCue("sound", "long.wav");
        sound.autoFade = 20;  // the Fade button's time; no automatic fade (OutTime stays 0)
        if (c.fade == Fade::In) {
            // Start levels of 0 with a mix time of 20 tenths make the cue fade in from silence
            // over 2 s on Go.
            sound.startLeft = sound.startRight = 0;
            sound.mixTime = 20;
        }
        Load({sound, ControlCue("fade", 1, 3, 20)});
        Select(0);
        Go();
        if (c.fade != Fade::In) Render(0.1);  // a fade-in starts with Go
        if (c.fade == Fade::Button) show->Fading().btnQFadeClick();
        if (c.fade == Fade::ControlCue) {
            Select(1);
            Go();
        }
        // This is the level each fade heads for: 1 for the fade-in, 0 for the two fades out.
        const float end = c.fade == Fade::In ? 1.0f : 0.0f;
        Render(0.5);

        Transport& t = show->Transports();
        t.btnPauseMouseDown(c.button);
        t.btnPauseMouseUp(c.button);
        if (c.button == Qt::LeftButton) t.btnPauseClick();
        const float frozen = Volume(Stream(0));
        // Together the two checks put the frozen volume strictly between the start and end levels,
        // that is, partway through the fade.
        EXPECT_GT(std::fabs(frozen - end), 0.01f);
        EXPECT_GT(std::fabs(frozen - (1.0f - end)), 0.01f);
        Render(0.5);
        EXPECT_NEAR(Volume(Stream(0)), frozen, 0.001f);
        EXPECT_EQ(show->MixerState(0),
                  c.button == Qt::RightButton ? audio::ACTIVE_PLAYING : audio::ACTIVE_PAUSED);

        t.btnNotClick();
        EXPECT_EQ(show->MixerState(0), audio::ACTIVE_PLAYING);
        EXPECT_NEAR(Volume(Stream(0)), frozen, 0.001f);  // it goes on from where it stood
        // The fade ran 0.5 s of its 2 s before the pause, so 15 tenths remain. Time spent paused
        // is not counted.
        EXPECT_EQ(show->State().ResumeFadeTenths, 15);
        Render(1.3);  // not there yet: 1.5 s were left
        EXPECT_EQ(show->MixerState(0), audio::ACTIVE_PLAYING);
        EXPECT_TRUE(Running(0));
        const float late = Volume(Stream(0));
        EXPECT_GT(std::fabs(late - end), 1e-6f);
        EXPECT_LT(std::fabs(late - end), std::fabs(frozen - end));  // still on its way
        EXPECT_GT(Level(0.01), 0.0f);
        // 1.6 s after the resume, the remaining 1.5 s are over. The fade-in holds full volume and
        // keeps running, while a fade out stops the cue.
        Render(0.3);
        if (c.fade == Fade::In) {
            EXPECT_FLOAT_EQ(Volume(Stream(0)), 1.0f);
            EXPECT_TRUE(Running(0));
            EXPECT_GT(Level(), 0.2f);
        } else {
            EXPECT_EQ(show->MixerState(0), audio::ACTIVE_STOPPED);
            EXPECT_FALSE(Running(0));
            EXPECT_FLOAT_EQ(Level(), 0.0f);
        }
        show->Transports().btnStopAllClick();
    }
}

// The fade runs 0.5 s twice, with 0.3 s pauses in between, so 2.0 − 0.5 − 0.5 = 1.0 s remains (10
// tenths). The cue is still running at 0.9 s and has stopped by 1.1 s.
TEST_F(ControlCuesTest, PausingAFadeTwiceStillFinishesItOnTime) {
    Load({SoundCue("target", "a.wav"), ControlCue("fade", 1, 3, 20)});
    Select(0);
    Go();
    Select(1);
    Go();
    Transport& t = show->Transports();
    for (int i = 0; i < 2; ++i) {
        Render(0.5);
        t.btnPauseMouseDown(Qt::LeftButton);
        t.btnPauseClick();
        Render(0.3);
        t.btnNotClick();
    }
    EXPECT_EQ(show->State().ResumeFadeTenths, 10);
    Render(0.9);
    EXPECT_TRUE(Running(0));
    Render(0.2);
    EXPECT_FALSE(Running(0));
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_STOPPED);
}

TEST_F(ControlCuesTest, PausedExtendedFadeFinishesEachStageOverItsTimeLeft) {
    // 20 tenths: 1.4 s linear down to a twentieth, then 0.6 s logarithmic to silence.
    levels.SetVolumeCurve(VolumeCurveKind::ExtendedFade);
    StartTarget(ControlCue("fade", 1, 3, 20));
    Select(1);
    Go();
    Transport& t = show->Transports();
    // The helper pauses, checks that the volume holds steady for the given time, then resumes.
    auto pauseFor = [&](double seconds) {
        t.btnPauseMouseDown(Qt::LeftButton);
        t.btnPauseClick();
        const float frozen = Volume(Stream(0));
        Render(seconds);
        EXPECT_NEAR(Volume(Stream(0)), frozen, 0.001f);
        t.btnNotClick();
    };
    // Pausing 0.7 s into the 1.4 s first stage leaves 0.7 s of that stage.
    Render(0.7);
    pauseFor(0.3);
    EXPECT_EQ(show->State().ResumeFadeTenths, 7);  // what the first stage had left
    // 0.6 s of the 0.7 s remaining has run, so the volume is still above a twentieth.
    Render(0.6);
    EXPECT_GT(Volume(Stream(0)), 0.05f);
    Render(0.2);  // the first stage landed 0.1 s ago: the second one runs
    EXPECT_LT(Volume(Stream(0)), 0.05f);
    // Since the resume, 0.8 s has passed: the first stage took 0.7 s, and 0.1 s of the 0.6 s
    // second stage ran. That leaves 5 tenths.
    pauseFor(0.3);
    EXPECT_EQ(show->State().ResumeFadeTenths, 5);
    // After 0.4 s of the remaining 0.5 s the cue still plays; 0.2 s more ends it.
    Render(0.4);
    EXPECT_TRUE(Running(0));
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_PLAYING);
    Render(0.2);
    EXPECT_FALSE(Running(0));
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_STOPPED);
}

TEST_F(ControlCuesTest, StopAllFromEveryStateLeavesNothingSounding) {
    // Each row is put in a different state before Stop All: playing, paused at the mixer, fading
    // through the Fade button, a 5 s delay counting down, and row 4 selected but not played.
    Load({SoundCue("playing", "a.wav"), SoundCue("paused", "a.wav"), SoundCue("fading", "a.wav"),
          ControlCue("delay", 0, 0, 50), SoundCue("selected", "a.wav")});
    for (int r : {0, 1, 2}) {
        Select(r);
        Go();
    }
    audio::ChannelPause(Mixer(1));
    Select(2);
    show->Fading().btnQFadeClick();
    Select(3);
    Go();
    Select(4);
    show->Transports().btnStopAllClick();

    // Afterwards rows 0 to 3 are silent and have no stream, and both timers are off. The selection
    // stays on row 4, which gets a stream again, and the StoppingAll flag is cleared.
    EXPECT_FLOAT_EQ(Level(0.2), 0.0f);
    for (int r = 0; r < 4; ++r) {
        EXPECT_FALSE(Running(r)) << r;
        EXPECT_EQ(Stream(r), 0u) << r;
    }
    EXPECT_FALSE(show->RunTimerT.Enabled());
    EXPECT_FALSE(show->TDelay.Enabled());
    EXPECT_EQ(cues.CurrentRow, 4);
    EXPECT_NE(Stream(4), 0u);  // the selection is prepared again, ready to play
    EXPECT_FALSE(show->State().StoppingAll);

    // During a cue check Stop All only ends the check.
    show->State().CheckRunning = true;
    Select(0);
    Go();
    show->Transports().btnStopAllClick();
    EXPECT_FALSE(show->State().CheckRunning);
}

TEST_F(ControlCuesTest, StopAndRewind) {
    CueRecord shortCue = SoundCue("short", "a.wav");
    // A stop time of 0.2 s makes the first cue end on its own within the 0.3 s render.
    shortCue.stopTime = 0.2;
    Load({shortCue, SoundCue("long", "a.wav")});
    Select(0);
    Go();
    Render(0.3);  // ended by itself
    // Play is forced on so the test can see that Stop leaves it unchanged when nothing plays.
    show->Panel().PlayEnabled = true;
    show->Transports().btnStopClick();
    EXPECT_TRUE(show->Panel().PlayEnabled);  // nothing was playing: Play stays usable

    Select(1);
    Go();
    const audio::DWORD playing = Stream(1);
    // The unchanged stream handle shows that rewind does nothing to a playing cue.
    show->Transports().btnRewindClick();  // playing: nothing happens
    EXPECT_EQ(Stream(1), playing);
    show->Transports().btnStopClick();
    EXPECT_EQ(Strip(1), ShowColour::Ended);
    EXPECT_FALSE(show->Panel().PlayEnabled);
    // After Stop, rewind gives row 1 a stream again and re-enables Play, so Go sounds it.
    show->Transports().btnRewindClick();
    EXPECT_NE(Stream(1), 0u);
    EXPECT_TRUE(show->Panel().PlayEnabled);
    Go();
    EXPECT_GT(Level(), 0.1f);
}

// Both sound rows have autoAdvance "5". Selecting row 0 loads both and moves the selection on to
// the control row, where action 8 starts them together with one Go. Starting a row clears its
// loaded flag.
TEST_F(ControlCuesTest, AdvanceAtLoadPreparesCuesThatPlayLoadedStarts) {
    CueRecord a = SoundCue("loaded a", "a.wav");
    a.autoAdvance = QStringLiteral("5");
    CueRecord b = SoundCue("loaded b", "a.wav");
    b.autoAdvance = QStringLiteral("5");
    Load({a, b, ControlCue("go loaded", 1, 8)});
    Select(0);
    EXPECT_EQ(cues.CurrentRow, 2);
    EXPECT_TRUE(cues.Runtime().CueLoaded[0]);
    EXPECT_TRUE(cues.Runtime().CueLoaded[1]);
    Go();
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_PLAYING);
    EXPECT_EQ(show->MixerState(1), audio::ACTIVE_PLAYING);
    EXPECT_FALSE(cues.Runtime().CueLoaded[0]);
}

// With loop mode on and a stop time of 0.5 s, the loop keeps running past 1.2 s. Once the control
// on row 1 goes, the loop ends within 0.6 s, at the next stop point, and the selection moves to
// row 2.
TEST_F(ControlCuesTest, WaitForEndEndsALoopAtItsStopTimeAndAdvances) {
    CueRecord loop = SoundCue("loop", "a.wav");
    loop.loopMode = QStringLiteral("1");
    loop.stopTime = 0.5;
    Load({loop, ControlCue("wait", 1, 5), SoundCue("after", "a.wav")});
    Select(0);
    Go();
    Render(1.2);  // loops twice
    EXPECT_TRUE(Running(0));
    Select(1);
    Go();
    Render(0.6);
    EXPECT_FALSE(Running(0));
    EXPECT_EQ(cues.CurrentRow, 2);
}

}  // namespace
}  // namespace nv::test
