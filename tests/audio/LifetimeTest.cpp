// Object lifetimes on a device whose commands wait in its queue for the next mix, as a sound card's do:
// commands, mixes and releases interleaved in the orders that used to free objects twice or use them after
// freeing; every object gone at the end. (The sanitizer soak runs these paths at random for longer.)
#include <random>
#include <vector>

#include "AudioTestSupport.h"
#include "audio/engine/Object.h"

namespace audio::test {
namespace {

class LifetimeTest : public ::testing::Test {
  protected:
    static constexpr int kRate = 44100;
    void SetUp() override {
        EngineOptions o;
        o.offline = true;
        o.offlineQueued = true;
        o.offlineDevices = {{"Offline Stereo", 2}};
        ResetEngine(o);
        ASSERT_TRUE(Init(1, kRate, 0));
        tone = dir.File("tone.wav");
        WriteWav(tone, Sine(440, 0.5, kRate, 2), 2, kRate);
        ProcessEvents();
        baseline = Object::alive.load();
    }
    void TearDown() override { ShutdownEngine(); }

    std::vector<float> Render(int frames) {
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        EXPECT_TRUE(OfflineAdvance(1, static_cast<DWORD>(frames), out.data()));
        return out;
    }
    static float Peak(const std::vector<float>& v) {
        float p = 0;
        for (float x : v)
            p = std::max(p, std::fabs(x));
        return p;
    }
    // A mixer with one file stream, as a cue's chain is built: {mixer, stream}.
    std::pair<HSTREAM, HSTREAM> Chain(DWORD mixerFlags = MIXER_END, DWORD sourceFlags = 0) {
        const HSTREAM s = StreamCreateFile(0, tone.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | sourceFlags);
        const HSTREAM m = Mixer_StreamCreate(kRate, 2, mixerFlags);
        EXPECT_NE(s, 0u);
        EXPECT_NE(m, 0u);
        EXPECT_TRUE(Mixer_StreamAddChannel(m, s, MIXER_CHAN_MATRIX));
        return {m, s};
    }
    // Everything let go of is freed once the mix has applied what named it.
    void ExpectAllFreed() {
        for (int i = 0; i < 4; ++i) {
            Render(256);
            ProcessEvents();
        }
        EXPECT_EQ(CurrentEngine().WaitingToFree(), 0u);
        EXPECT_EQ(Object::alive.load(), baseline);
    }

    TempFolder dir;
    std::string tone;
    long baseline = 0;
};

// The orders in which a cue's chain is let go of by the show: each used to reach freed memory or leak.
TEST_F(LifetimeTest, ChainLetGoOfInEveryOrderIsFreedOnce) {
    struct Case {
        const char* name;
        std::function<void(HSTREAM m, HSTREAM s)> run;
    };
    const std::vector<Case> cases = {
        // OSC "play" then "stop": the stop's release is on its way when the show frees the chain.
        {"stop then free before the mix",
         [](HSTREAM m, HSTREAM) {
             ChannelStop(m);
             StreamFree(m);
         }},
        {"stop, mix, free before the release is processed",
         [this](HSTREAM m, HSTREAM) {
             ChannelStop(m);
             Render(256);
             StreamFree(m);
         }},
        // The playlist end procedure frees the ended source while its auto-free mixer's release waits.
        {"mixer ends, source freed before the release is processed",
         [this](HSTREAM, HSTREAM s) {
             Render(kRate);  // the half-second tone ends and the auto-free mixer is handed over
             StreamFree(s);
         }},
        {"source freed, then mixer stopped, in one queue",
         [](HSTREAM m, HSTREAM s) {
             StreamFree(s);
             ChannelStop(m);
             StreamFree(m);
         }},
        // A play queued after a stop must not bring a released channel back into the mix.
        {"stop then play again before the release is processed",
         [this](HSTREAM m, HSTREAM) {
             ChannelStop(m);
             Render(256);
             ChannelPlay(m, 1);
             ChannelSlideAttribute(m, ATTRIB_VOL, 0.2f, 100);
         }},
        {"source removed from its mixer, then both freed",
         [](HSTREAM m, HSTREAM s) {
             Mixer_ChannelRemove(s);
             StreamFree(s);
             StreamFree(m);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [m, s] = Chain(MIXER_END | STREAM_AUTOFREE, STREAM_AUTOFREE);
        ASSERT_TRUE(ChannelPlay(m, 1));
        Render(512);
        c.run(m, s);
        ExpectAllFreed();
        // Nothing of the old chain is heard any more.
        EXPECT_EQ(Peak(Render(2048)), 0.0f);
    }
}

// Stop on a device stops what plays on it within the next period and never waits for the output.
TEST_F(LifetimeTest, DeviceStopSilencesTheNextPeriodAndRefusesPlaysUntilStart) {
    auto [m, s] = Chain();
    ASSERT_TRUE(ChannelPlay(m, 1));
    EXPECT_GT(Peak(Render(256)), 0.1f);
    ASSERT_TRUE(Stop());
    EXPECT_EQ(Peak(Render(256)), 0.0f);
    EXPECT_EQ(ChannelIsActive(m), ACTIVE_STOPPED);
    EXPECT_FALSE(ChannelPlay(m, 1));
    EXPECT_EQ(ErrorGetCode(), ERROR_START);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ChannelPlay(m, 1));
    EXPECT_GT(Peak(Render(256)), 0.1f);
    StreamFree(m);
    StreamFree(s);
    ExpectAllFreed();
}

// Far more releases in one mix than the event queue holds: none is lost.
TEST_F(LifetimeTest, ReleasesBeyondTheEventQueueAreNeverLost) {
    auto [m, s] = Chain();
    ASSERT_TRUE(ChannelPlay(m, 1));
    std::vector<HSYNC> syncs;
    auto nothing = [](HSYNC, DWORD, DWORD, void*) {};
    for (int i = 0; i < 20000; ++i)
        syncs.push_back(ChannelSetSync(s, SYNC_END, 0, nothing, nullptr));
    ASSERT_EQ(syncs.back() != 0, true);
    Render(256);
    for (HSYNC h : syncs)
        ChannelRemoveSync(s, h);
    Render(256);  // one mix hands all 20000 over
    StreamFree(m);
    StreamFree(s);
    ExpectAllFreed();
}

// A procedure that sets the next stage of a fade from the end of the first must not see that stage end at
// once: a sync linked during a pass over the syncs fires no earlier than the next pass.
TEST_F(LifetimeTest, SyncSetFromASyncOfTheSameKindWaitsForItsOwnMoment) {
    auto [m, s] = Chain();
    struct Stages {
        HSTREAM m = 0;
        std::int64_t secondEndedAt = -1;
        std::int64_t rendered = 0;
    } st;
    st.m = m;
    static Stages* current = nullptr;
    current = &st;
    auto second = [](HSYNC, DWORD, DWORD, void*) { current->secondEndedAt = current->rendered; };
    auto first = [](HSYNC, DWORD channel, DWORD, void* user) {
        ChannelSlideAttribute(channel, ATTRIB_VOL, 0.1f, 200);
        ChannelSetSync(channel, SYNC_SLIDE | SYNC_MIXTIME | SYNC_ONETIME, 0,
                       reinterpret_cast<SyncProc*>(user), nullptr);
    };
    ASSERT_NE(ChannelSetSync(m, SYNC_SLIDE | SYNC_MIXTIME | SYNC_ONETIME, 0, first,
                             reinterpret_cast<void*>(+second)),
              0u);
    // A sync behind the first in the list keeps the pass going past the point where the stage is linked.
    auto nothing = [](HSYNC, DWORD, DWORD, void*) {};
    ASSERT_NE(ChannelSetSync(m, SYNC_END, 0, nothing, nullptr), 0u);
    ASSERT_TRUE(ChannelPlay(m, 1));
    ASSERT_TRUE(ChannelSlideAttribute(m, ATTRIB_VOL, 0.5f, 100));
    for (int i = 0; i < 60; ++i) {  // 60 x 256 frames = 348 ms
        Render(256);
        st.rendered += 256;
        ProcessEvents();
    }
    // The second stage lasts 200 ms from the end of the first (100 ms, which ends within the period that
    // holds it): it ends at 300 ms, give or take a period. It used to end with the first, at 100 ms.
    const std::int64_t expected = kRate * 300 / 1000;
    EXPECT_GE(st.secondEndedAt, expected - 256);
    EXPECT_LE(st.secondEndedAt, expected + 256);
    StreamFree(m);
    StreamFree(s);
    ExpectAllFreed();
}

// Commands, mixes and event processing in random orders (seeded, bounded): afterwards every object is
// gone. Under the sanitizers this finds any use after free on these paths.
TEST_F(LifetimeTest, RandomChainOperationsLeaveNothingBehind) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<std::pair<HSTREAM, HSTREAM>> chains;
        auto pick = [&]() -> std::pair<HSTREAM, HSTREAM>& { return chains[rng() % chains.size()]; };
        auto nothing = [](HSYNC, DWORD, DWORD, void*) {};
        for (int step = 0; step < 600; ++step) {
            const int op = static_cast<int>(rng() % 12);
            if (chains.empty() || op == 0) {
                const DWORD autofree = (rng() % 2) ? STREAM_AUTOFREE : 0;
                chains.push_back(Chain(MIXER_END | autofree, autofree));
                continue;
            }
            auto& [m, s] = pick();
            switch (op) {
                case 1:
                    ChannelPlay(m, rng() % 2);
                    break;
                case 2:
                    ChannelStop(m);
                    break;
                case 3:
                    ChannelPause(m);
                    break;
                case 4:
                    StreamFree(m);
                    break;
                case 5:
                    StreamFree(s);
                    break;
                case 6:
                    ChannelSlideAttribute(m, ATTRIB_VOL, (rng() % 2) ? -1.0f : 0.5f, rng() % 50);
                    break;
                case 7: {
                    const HSYNC h = ChannelSetSync(s, (rng() % 2) ? SYNC_END : (SYNC_POS | SYNC_ONETIME),
                                                   (rng() % 20000) * 8, nothing, nullptr);
                    if (rng() % 2) ChannelRemoveSync(s, h);
                    break;
                }
                case 8:
                    ChannelSetPosition(s, (rng() % 20000) * 8, POS_BYTE);
                    break;
                case 9:
                    Render(static_cast<int>(64 + rng() % 4096));
                    break;
                case 10:
                    ProcessEvents();
                    break;
                case 11:
                    Stop();
                    Start();
                    break;
            }
        }
        for (auto& [m, s] : chains) {
            StreamFree(s);
            StreamFree(m);
        }
        ExpectAllFreed();
    }
}

}  // namespace
}  // namespace audio::test
