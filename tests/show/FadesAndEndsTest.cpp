// Fades and what follows them: the Fade button, Fade All, the two-stage extended fade, the
// automatic fade near a cue's end, time-line and time-of-day triggers, and playlists that play
// their files one after another.
#include <gtest/gtest.h>

#include <QFile>

#include "EngineHandles.h"
#include "ShowFixture.h"
#include "show/ShowColours.h"

namespace nv::test {
namespace {

class FadesAndEndsTest : public ::testing::Test, public ShowFixture {
  protected:
    void SetUp() override {
        WriteTone(dir.file("a.wav"), 3.0, 8000);
        WriteTone(dir.file("one.wav"), 0.3, 4000);
        WriteTone(dir.file("two.wav"), 0.3, 8000);
        WriteTone(dir.file("three.wav"), 0.3, 12000);
    }
    static constexpr float kOne = 4000.0f / 32768, kTwo = 8000.0f / 32768, kThree = 12000.0f / 32768;
};

TEST_F(FadesAndEndsTest, FadeButtonFadesToSilenceOverTheAutoFadeTimeAndEndsTheCue) {
    CueRecord a = SoundCue("fade me", "a.wav");
    a.autoFade = -5;
    Load({a, SoundCue("next", "a.wav")});
    Select(0);
    Go();
    show->Fading().btnQFadeClick();
    const auto levels = Render(0.6);
    EXPECT_GT(levels[10], levels[30]);  // falling
    EXPECT_GT(levels[30], 0.0f);
    EXPECT_FLOAT_EQ(levels.back(), 0.0f);
    EXPECT_FALSE(Running(0));
    EXPECT_EQ(Strip(0), ShowColour::Ended);
}

TEST_F(FadesAndEndsTest, FadeAllFadesPlayingAndPausedCuesOverTheGlobalFadeTime) {
    show->Options().fadeDur = 2;
    Load({SoundCue("one", "a.wav"), SoundCue("two", "a.wav"), SoundCue("three", "a.wav")});
    for (int r : {0, 1, 2}) {
        Select(r);
        Go();
    }
    audio::ChannelPause(Mixer(2));
    show->Fading().FadeAllClick();
    EXPECT_GT(Level(0.1), 0.0f);
    Render(0.2);
    EXPECT_FALSE(Running(0));
    EXPECT_FALSE(Running(1));
    EXPECT_FLOAT_EQ(Level(), 0.0f);
}

TEST_F(FadesAndEndsTest, ExtendedFadeFallsToATwentiethThenToSilence) {
    levels.SetVolumeCurve(VolumeCurveKind::ExtendedFade);
    Load({SoundCue("target", "a.wav"), ControlCue("fade", 1, 3, 10)});
    Select(0);
    Go();
    Select(1);
    Go();
    Render(0.7);  // first stage: 7 tenths down to 1/20
    EXPECT_NEAR(Volume(Stream(0)), 0.05f, 0.002f);
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_PLAYING);
    Render(0.2);  // second stage: 3 tenths, logarithmic, to silence
    EXPECT_LT(Volume(Stream(0)), 0.02f);
    EXPECT_GT(Level(0.01), 0.0f);
    Render(0.2);
    EXPECT_EQ(show->MixerState(0), audio::ACTIVE_STOPPED);
}

TEST_F(FadesAndEndsTest, AutomaticFadeStartsWhenTheRemainingTimeReachesIt) {
    show->Options().fadeDur = 2;
    CueRecord a = SoundCue("auto", "a.wav");
    a.autoFade = -5;  // 0.5 s before the end; FadeDur shortens it to 0.2 s
    Load({a});
    Select(0);
    Go();
    Render(2.4);
    show->Runs().RunTimerTimer();
    EXPECT_FALSE(audio::ChannelIsSliding(Stream(0), audio::ATTRIB_VOL));
    Render(0.15);
    show->Runs().RunTimerTimer();
    EXPECT_TRUE(audio::ChannelIsSliding(Stream(0), audio::ATTRIB_VOL));
    Render(0.25);
    EXPECT_FALSE(Running(0));
}

TEST_F(FadesAndEndsTest, RunTimerShowsTimesPerRowAndTheCueLeftOfThePlayingRow) {
    CueRecord late = SoundCue("late", "a.wav");
    late.startTime = 1.0;
    Load({SoundCue("first", "a.wav"), late});
    Select(0);
    Go();
    Render(0.5);
    Select(1);
    Go();
    Render(1.1);
    show->Runs().RunTimerTimer();
    EXPECT_EQ(cues.Grid().Cell(3, 0).text, "00:01");
    EXPECT_EQ(cues.Grid().Cell(4, 0).text, "00:01");
    EXPECT_EQ(cues.Grid().Cell(3, 1).text, "00:01");  // elapsed from its start time
    EXPECT_EQ(cues.Grid().Cell(4, 1).text, "00:00");
    EXPECT_EQ(show->Panel().CueLeft, "00:00");  // the row selected last is the playing row
    Render(2.0);
    show->Runs().RunTimerTimer();
    EXPECT_FALSE(show->RunTimerT.Enabled());  // nothing runs any more
}

TEST_F(FadesAndEndsTest, TimeLineCueFiresWhenItsSourcePassesTheSpot) {
    CueRecord trigger = SoundCue("on cue", "two.wav");
    trigger.timeLine = true;
    trigger.timeLineCue = 1;
    trigger.timeLineSpot = 1.25f;
    CueRecord source = SoundCue("source", "a.wav");
    source.startTime = 1.0;  // the spot counts from the file's beginning, not from here
    Load({source, trigger});
    Select(0);
    Go();
    Select(1);
    Render(0.2);
    show->Runs().RunTimerTimer();
    EXPECT_FALSE(Running(1));
    Render(0.1);
    show->Runs().RunTimerTimer();
    EXPECT_TRUE(Running(1));
    EXPECT_EQ(show->State().TimelineSourceRow, -1);  // fires once
}

// The point is met at its frame in the mix, with no run-timer tick at all: the cue is started
// when the block that reaches the point is delivered, and sounds from the next block's first frame.
TEST_F(FadesAndEndsTest, TimeLineCueFiresAtTheFrameOfItsPoint) {
    CueRecord trigger = SoundCue("on cue", "three.wav");
    trigger.timeLine = true;
    trigger.timeLineCue = 1;
    trigger.timeLineSpot = 1.25f;  // frame 55125 of the source
    Load({SoundCue("source", "a.wav"), trigger});
    Select(0);
    Go();
    Select(1);
    auto advance = [](int frames) {
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        audio::OfflineAdvance(1, static_cast<audio::DWORD>(frames), out.data());
        audio::ProcessEvents();
        return out;
    };
    const std::int64_t point = 55125;
    const auto before = advance(static_cast<int>(point - 1));
    EXPECT_FALSE(Running(1)) << "fired one frame early";
    EXPECT_NEAR(before.back(), kTwo, 0.01f);
    advance(1);
    EXPECT_TRUE(Running(1)) << "not fired at its frame";
    EXPECT_EQ(show->State().TimelineSourceRow, -1);
    const auto after = advance(64);
    EXPECT_NEAR(after[0], kTwo + kThree, 0.01f) << "the cue does not sound from the next frame";
}

TEST_F(FadesAndEndsTest, TimeLineCueFollowsItsSourceWhenTheSourceIsPreparedAgainOrJumpsPastThePoint) {
    CueRecord trigger = SoundCue("on cue", "three.wav");
    trigger.timeLine = true;
    trigger.timeLineCue = 1;
    trigger.timeLineSpot = 2.0f;
    Load({SoundCue("source", "a.wav"), trigger});
    // Armed first, the source's chain made and started afterwards without moving the selection:
    // the next tick puts the sync onto the new chain, and the point is met between ticks.
    Select(1);
    show->Channels().LoadBass(QStringLiteral("a.wav"), 0);
    audio::ChannelPlay(Mixer(0), 1);
    show->Runs().RunTimerTimer();
    Render(1.9);
    EXPECT_FALSE(Running(1));
    Render(0.2);
    EXPECT_TRUE(Running(1));

    // A seek past the point: no sync sees it, the tick fires it.
    show->Transports().btnStopAllClick();
    Select(0);
    Go();
    Select(1);
    Render(0.1);
    ASSERT_TRUE(audio::ChannelSetPosition(Stream(0), audio::ChannelSeconds2Bytes(Stream(0), 2.5), audio::POS_BYTE));
    Render(0.05);
    EXPECT_FALSE(Running(1));
    show->Runs().RunTimerTimer();
    EXPECT_TRUE(Running(1));
}

TEST_F(FadesAndEndsTest, ClockCueFiresAtTheMinuteItWaitsFor) {
    CueRecord clock = SoundCue("at the hour", "two.wav");
    clock.timeLine = true;
    clock.timeLineCue = 0;
    Load({clock});
    Select(0);
    EXPECT_TRUE(show->State().ClockArmed);
    struct Case {
        int target, now, changesUntilFire;
    } cases[] = {{20 * 60 + 15, 20 * 60 + 15, 1}, {20 * 60 + 17, 20 * 60 + 15, 2}, {0, 23 * 60 + 59, 1}};
    for (const Case& c : cases) {
        show->Transports().btnStopAllClick();
        show->State().ClockArmed = true;
        show->Runs().ArmClock(c.target, c.now);
        for (int i = 1; i < c.changesUntilFire; ++i)
            show->Runs().Clock1MinuteChange();
        EXPECT_FALSE(Running(0)) << c.target;
        show->Runs().Clock1MinuteChange();
        EXPECT_TRUE(Running(0)) << c.target;
        EXPECT_FALSE(show->State().ClockArmed);
    }
}

TEST_F(FadesAndEndsTest, PlaylistPlaysItsEntriesInTurnAndLoops) {
    dir.write("list.m3u", "#EXTM3U\r\none.wav\r\n\r\n#EXTINF:1,two\r\ntwo.wav\r\nthree.wav\r\n");
    CueRecord list = SoundCue("list", "list.m3u");
    list.loopMode = QStringLiteral("1");
    Load({list});
    Select(0);
    Go();
    std::vector<float> levels = Render(1.2);
    auto at = [&](double s) { return levels[static_cast<std::size_t>(s * 100)]; };
    EXPECT_NEAR(at(0.1), kOne, 0.01);
    EXPECT_NEAR(at(0.45), kTwo, 0.01);
    EXPECT_NEAR(at(0.75), kThree, 0.01);
    EXPECT_NEAR(at(1.05), kOne, 0.01);  // round again
    EXPECT_TRUE(Running(0));
}

TEST_F(FadesAndEndsTest, LoopingPlaylistOfShortEntriesKeepsPlayingRoundAfterRound) {
    // Each entry has its own level; the second is shorter than one step of the main loop.
    struct Entry {
        const char* file;
        double seconds;
        std::int16_t value;
    } entries[] = {{"long.wav", 0.12, 4000}, {"tiny.wav", 0.002, 8000}, {"short.wav", 0.03, 12000}};
    for (const Entry& e : entries)
        WriteTone(dir.file(QString::fromLatin1(e.file)), e.seconds, e.value);
    dir.write("loop.m3u", "long.wav\r\ntiny.wav\r\nshort.wav\r\n");
    CueRecord list = SoundCue("loop", "loop.m3u");
    list.loopMode = QStringLiteral("1");
    Load({list});
    Select(0);
    Go();

    // Which entry sounds, step by step of 10 ms, sample by sample within each step.
    constexpr int kStep = kRate / 100;
    constexpr int kRounds = 40;
    std::vector<float> out(kStep * 2);
    std::vector<int> heard;  // entry indices in the order they sounded
    int silentRun = 0, longestSilence = 0;
    for (int step = 0; step < kRounds * 25 && heard.size() < kRounds * 3u + 1; ++step) {
        audio::OfflineAdvance(1, kStep, out.data());
        audio::ProcessEvents();
        if (step % 10 == 9) show->Runs().RunTimerTimer();  // its 100 ms ticks run alongside
        for (int f = 0; f < kStep; ++f) {
            const int v = static_cast<int>(std::lround(out[static_cast<std::size_t>(f) * 2] * 32768));
            if (v == 0) {
                longestSilence = std::max(longestSilence, ++silentRun);
                continue;
            }
            silentRun = 0;
            int which = -1;
            for (int k = 0; k < 3; ++k)
                if (std::abs(v - entries[k].value) <= 1) which = k;
            ASSERT_GE(which, 0) << "a level no entry has: " << v;
            if (heard.empty() || heard.back() != which) heard.push_back(which);
        }
    }
    ASSERT_GE(heard.size(), kRounds * 3u) << "the playlist went silent after " << heard.size() << " entries";
    for (std::size_t k = 0; k < heard.size(); ++k)
        ASSERT_EQ(heard[k], static_cast<int>(k % 3)) << "entry " << k;
    // Between two entries there is at most the one step in which the last one ended.
    EXPECT_LE(longestSilence, 2 * kStep);
    EXPECT_TRUE(Running(0));
    EXPECT_TRUE(op.messages().empty()) << op.titles().join(", ").toStdString();
}

TEST_F(FadesAndEndsTest, PlaylistGoesOnWhenAnEntryEndsUnheard) {
    dir.write("list.m3u", "one.wav\r\ntwo.wav\r\nthree.wav\r\n");
    CueRecord list = SoundCue("list", "list.m3u");
    list.loopMode = QStringLiteral("1");
    Load({list});
    Select(0);
    Go();
    // The first entry's end event never arrives, as when the engine had to drop it.
    ASSERT_TRUE(audio::ChannelRemoveSync(Stream(0), cues.Runtime().CueSync[0]));
    Render(0.35);
    EXPECT_FLOAT_EQ(Level(0.01), 0.0f);
    show->Runs().RunTimerTimer();  // the run timer's next tick finds the entry gone
    EXPECT_NEAR(Level(0.1), kTwo, 0.01);
    EXPECT_TRUE(Running(0));
    EXPECT_TRUE(show->RunTimerT.Enabled());
    Render(0.3);
    EXPECT_NEAR(Level(0.1), kThree, 0.01);  // and the entries after it end as usual
}

TEST_F(FadesAndEndsTest, FadeRunningWhenAPlaylistEntryEndsGoesOnOverTheNextAndEndsThePlaylist) {
    // A 0.5 s fade starts 0.2 s into the first of three 0.3 s entries and lands in the second.
    dir.write("list.m3u", "one.wav\r\ntwo.wav\r\nthree.wav\r\n");
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic fade" : "Fade button");
        CueRecord list = SoundCue("list", "list.m3u");
        list.loopMode = QStringLiteral("1");
        list.autoFade = automatic ? -5 : 5;
        Load({list});
        Select(0);
        Go();
        Render(0.2);
        if (automatic)
            show->Runs().RunTimerTimer();  // less time left than the fade takes: it starts
        else
            show->Fading().btnQFadeClick();
        ASSERT_TRUE(audio::ChannelIsSliding(Stream(0), audio::ATTRIB_VOL));
        Render(0.05);
        const float inFirst = Volume(Stream(0));
        Render(0.2);  // the second entry plays, still fading
        const float inSecond = Volume(Stream(0));
        EXPECT_LT(inSecond, inFirst);
        EXPECT_GT(inSecond, 0.0f);
        EXPECT_GT(Level(0.01), 0.0f);
        EXPECT_TRUE(audio::ChannelIsSliding(Stream(0), audio::ATTRIB_VOL));
        Render(0.3);  // the fade has landed: the playlist is over
        EXPECT_FALSE(Running(0));
        EXPECT_EQ(Strip(0), ShowColour::Ended);
        EXPECT_FLOAT_EQ(Level(0.5), 0.0f);
        show->Transports().btnStopAllClick();
    }
}

TEST_F(FadesAndEndsTest, PlaylistEndsAfterItsLastEntryOrAtAMissingOne) {
    dir.write("list.m3u", "one.wav\r\ntwo.wav\r\n");
    dir.write("gap.m3u", "one.wav\r\nnot-there.wav\r\nthree.wav\r\n");
    CueRecord list = SoundCue("list", "list.m3u");
    Load({list, SoundCue("gap", "gap.m3u")});
    Select(0);
    Go();
    Render(0.7);
    EXPECT_FALSE(Running(0));
    EXPECT_EQ(Strip(0), ShowColour::Ended);
    EXPECT_TRUE(show->AdvTimer1.Enabled());  // the selected row finished: advance after BumpWait
    show->AdvTimer1.SetEnabled(false);

    Select(1);
    Go();
    Render(0.4);
    ASSERT_FALSE(op.messages().empty());
    EXPECT_EQ(op.messages().back().title, "Missing File");
    EXPECT_EQ(op.messages().back().text, "Unable to find not-there.wav.\n\rPlease check your playlist.");
    EXPECT_FALSE(Running(1));
    EXPECT_FLOAT_EQ(Level(), 0.0f);
}

TEST_F(FadesAndEndsTest, PlaylistRowLoadedAgainWhileMarkedRunningKeepsItsChainForStopAll) {
    dir.write("gap.m3u", "a.wav\r\nnot-there.wav\r\nthree.wav\r\n");
    const std::size_t baseline = LiveHandles();
    Load({SoundCue("gap", "gap.m3u"), SoundCue("other", "one.wav")});
    Select(0);
    Go();
    Render(0.1);
    ASSERT_TRUE(Running(0));
    const audio::DWORD played = Stream(0);
    // Paused, the row still counts as running; a shift-click on it builds its chain again (the
    // paused entry goes) and the new chain waits unplayed.
    Transport& transport = show->Transports();
    transport.btnPauseMouseDown(Qt::LeftButton);
    transport.btnPauseClick();
    transport.btnPauseMouseUp(Qt::LeftButton);
    show->Keys().CuelistMouseDown(true);
    show->Keys().CuelistClickCell(0);
    show->Keys().CuelistMouseDown(false);
    Render(0.05);
    ASSERT_NE(Stream(0), played);
    ASSERT_TRUE(Running(0));
    // A tick of the run timer must not take the unplayed chain for an entry that ended unheard:
    // the row would let go of a chain that nothing ever releases.
    show->Runs().RunTimerTimer();
    EXPECT_NE(Stream(0), 0u);
    show->Transports().btnStopAllClick();
    Render(0.1);
    // Stop All keeps the selected row's chain ready: freeing it must leave the engine as it was.
    auto& rt = cues.Runtime();
    for (std::size_t i = 0; i < rt.CueStream.size(); ++i) {
        if (rt.CueMixer[i]) audio::StreamFree(rt.CueMixer[i]);
        if (rt.CueStream[i]) audio::StreamFree(rt.CueStream[i]);
    }
    audio::ProcessEvents();
    std::string kinds;
    EXPECT_EQ(LiveHandles(&kinds), baseline) << "left:" << kinds;
}

}  // namespace
}  // namespace nv::test
