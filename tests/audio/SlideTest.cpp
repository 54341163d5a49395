// Attribute slides: the value at every frame, the landing frame, the logarithmic shape and fade-outs
// that end the channel.
#include <vector>

#include "AudioTestSupport.h"

namespace audio::test {
namespace {

class SlideTest : public OfflineEngineTest {
  protected:
    // A stereo file of constant 0.5 playing through a stereo mixer; returns the output of `frames`.
    void StartConstant(std::int64_t frames = 200000) {
        // Each call rewrites the same file and replaces the mixer and stream handles, so a test
        // that calls it again per case works on a fresh pair.
        const std::string path = dir.File("dc.wav");
        WriteWav(path, Constant({0.5f, 0.5f}, frames), 2, kRate);
        std::tie(mixer, stream) = PlayFile(path);
    }
    HSTREAM mixer = 0, stream = 0;
    // Expected levels are scaled from the quantised value of 0.5, not 0.5 itself, so near-exact
    // comparisons match the sample value the file actually stores.
    const float dc = Quantised16(0.5f);
};

// One slide to check: the attribute flags, the target, the duration in milliseconds, and the
// expected left and right gains as functions of frame k within a slide of T frames.
struct SlideCase {
    const char* name;
    DWORD attribute;
    float target;
    DWORD ms;
    // Expected gain of the left and right outputs at frame k of a slide of T frames.
    float (*left)(double k, double T);
    float (*right)(double k, double T);
};

TEST_F(SlideTest, SlidesReachTheirTargetAtTheRightFrame) {
    // Captureless lambdas convert to the function pointers in SlideCase. Every gain clamps k at T,
    // so after landing it holds the target; e.g. the logarithmic case gives pow(0.01, 0.5) = 0.1
    // at k = T/2, and the pan case fades only the left side while the right stays at 1.
    const SlideCase cases[] = {
        {"volume linear to silence", ATTRIB_VOL, 0.0f, 100,
         [](double k, double T) { return static_cast<float>(1 - std::min(k, T) / T); },
         [](double k, double T) { return static_cast<float>(1 - std::min(k, T) / T); }},
        {"volume linear to a quarter", ATTRIB_VOL, 0.25f, 1000,
         [](double k, double T) { return static_cast<float>(1 - 0.75 * std::min(k, T) / T); },
         [](double k, double T) { return static_cast<float>(1 - 0.75 * std::min(k, T) / T); }},
        {"volume logarithmic to -40 dB", ATTRIB_VOL | SLIDE_LOG, 0.01f, 200,
         [](double k, double T) { return static_cast<float>(std::pow(0.01, std::min(k, T) / T)); },
         [](double k, double T) { return static_cast<float>(std::pow(0.01, std::min(k, T) / T)); }},
        {"pan to the right", ATTRIB_PAN, 1.0f, 500,
         [](double k, double T) { return static_cast<float>(1 - std::min(k, T) / T); },
         [](double, double) { return 1.0f; }},
    };
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartConstant();
        // Play a while first so the slide begins mid-stream rather than at frame 0.
        Render(1000);
        ASSERT_TRUE(ChannelSlideAttribute(stream, c.attribute, c.target, c.ms));
        // The sliding query takes the plain attribute, so the SLIDE_LOG bit is masked off here and
        // in the later queries.
        EXPECT_TRUE(ChannelIsSliding(stream, c.attribute & ~SLIDE_LOG));
        // Multiplying before dividing keeps whole frames: 100 ms at 44100 Hz gives T = 4410.
        const std::int64_t T = static_cast<std::int64_t>(c.ms) * kRate / 1000;
        // Output is interleaved stereo, so frame k is at 2k (left) and 2k+1 (right); the extra 500
        // frames put T+499 in range.
        const auto out = Render(T + 500);
        // Probe the start, quarter, half, the frame before landing, the landing frame and well
        // after it.
        for (std::int64_t k : {std::int64_t{0}, T / 4, T / 2, T - 1, T, T + 499}) {
            EXPECT_NEAR(out[2 * k], dc * c.left(k, T), 2e-6) << "frame " << k;
            EXPECT_NEAR(out[2 * k + 1], dc * c.right(k, T), 2e-6) << "frame " << k;
        }
        EXPECT_FALSE(ChannelIsSliding(stream, c.attribute & ~SLIDE_LOG));
        float v = -5;
        ASSERT_TRUE(ChannelGetAttribute(stream, c.attribute & ~SLIDE_LOG, &v));
        // Once landed, the stored attribute is exactly the target, not an approximation reached by
        // the ramp.
        EXPECT_FLOAT_EQ(v, c.target);
        // Stop the mixer and drain its events so the next case starts with nothing left from this
        // one.
        ChannelStop(mixer);
        ProcessEvents();
    }
}

// A target of 0.001 is -60 dB, so a slide straight in decibels drops 6 dB per tenth; over T =
// 13230 frames, frame 6615 should read -30 dB.
TEST_F(SlideTest, LogarithmicSlideIsStraightInDecibels) {
    StartConstant();
    ASSERT_TRUE(ChannelSlideAttribute(stream, ATTRIB_VOL | SLIDE_LOG, 0.001f, 300));
    const std::int64_t T = 300 * kRate / 1000;
    const auto out = Render(T);
    // -60 dB over the slide: every tenth of it is 6 dB further down.
    for (int tenth = 1; tenth < 10; ++tenth) {
        // Dividing by dc leaves only the slide's gain, so the 16-bit quantisation of the source
        // does not skew the decibel value.
        const double db = 20 * std::log10(out[2 * (T * tenth / 10)] / dc);
        EXPECT_NEAR(db, -6.0 * tenth, 0.01) << tenth;
    }
}

// A target of -1 fades out and then stops the channel, unlike a target of 0; 50 ms is 2205 frames,
// so frame 1000 is still audible and frame 2205 is silent.
TEST_F(SlideTest, FadeToMinusOneEndsTheChannelAndRaisesTheSlideSync) {
    StartConstant();
    struct Seen {
        int calls = 0;
        DWORD data = 0;
        DWORD channel = 0;
        // Starts at -1 so a call that never wrote the volume could not pass for the expected 0.
        float volumeSeen = -1;
    } seen;
    // Captureless so it converts to the sync callback pointer; it records what the sync delivers
    // and reads the volume as seen from inside the callback.
    auto proc = [](HSYNC, DWORD channel, DWORD data, void* user) {
        auto* s = static_cast<Seen*>(user);
        ++s->calls;
        s->data = data;
        s->channel = channel;
        ChannelGetAttribute(channel, ATTRIB_VOL, &s->volumeSeen);
    };
    // A non-mix-time sync: its call waits in the event queue until ProcessEvents, which must
    // report exactly one event.
    ASSERT_NE(Mixer_ChannelSetSync(stream, SYNC_SLIDE, 0, proc, &seen), 0u);
    ASSERT_TRUE(ChannelSlideAttribute(stream, ATTRIB_VOL | SLIDE_LOG, -1.0f, 50));
    const auto out = Render(2205 + 100);
    EXPECT_GT(out[2 * 1000], 0.0f);
    EXPECT_EQ(out[2 * 2205], 0.0f);
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_STOPPED);
    EXPECT_EQ(ChannelIsActive(mixer), ACTIVE_STOPPED);  // the mixer ended with its only source
    EXPECT_EQ(ProcessEvents(), 1);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.data, ATTRIB_VOL);
    EXPECT_EQ(seen.channel, stream);
    // Although the slide aimed at -1, the volume reads 0 once the fade has ended.
    EXPECT_EQ(seen.volumeSeen, 0.0f);
}

// A two-stage fade: the first stage's mix-time slide sync sets the second stage from inside the mix.
struct TwoStage {
    int secondStages = 0;
    int ends = 0;
    HSYNC secondSync = 0;
};
// Counts how often the second stage's landing was reported.
void FadeEnded(HSYNC, DWORD, DWORD, void* user) {
    ++static_cast<TwoStage*>(user)->ends;
}
// Called from inside the mix when the first slide lands; it arms a one-time sync before starting
// the second slide so that slide's landing is caught.
void SecondStage(HSYNC, DWORD channel, DWORD attribute, void* user) {
    auto* t = static_cast<TwoStage*>(user);
    // Only a volume slide starts the second stage; slides of other attributes are ignored.
    if (attribute != ATTRIB_VOL) return;
    ++t->secondStages;
    t->secondSync = ChannelSetSync(channel, SYNC_ONETIME | SYNC_SLIDE, 0, FadeEnded, user);
    ChannelSlideAttribute(channel, ATTRIB_VOL | SLIDE_LOG, 0.0f, 30);
}

TEST_F(SlideTest, TwoStageFadeSetsItsSecondStageInsideTheMix) {
    StartConstant();
    TwoStage t;
    // One-time, so the second slide's landing does not call SecondStage again.
    ASSERT_NE(ChannelSetSync(stream, SYNC_MIXTIME | SYNC_ONETIME | SYNC_SLIDE, 0, SecondStage, &t), 0u);
    ASSERT_TRUE(ChannelSlideAttribute(stream, ATTRIB_VOL, 0.05f, 70));
    // 70 ms is 3087 frames and 30 ms is 1323; twenty 256-frame blocks give 5120 frames, enough to
    // reach frame 3087 + 256 + 1323 + 1 = 4667.
    const std::int64_t first = 70 * kRate / 1000, second = 30 * kRate / 1000;
    // Rendered a device period at a time: the second stage starts with the period after the first landed.
    std::vector<float> out;
    for (int i = 0; i < 20; ++i) {
        const auto block = Render(256);
        out.insert(out.end(), block.begin(), block.end());
    }
    EXPECT_EQ(t.secondStages, 1);
    EXPECT_NE(t.secondSync, 0u);
    EXPECT_NEAR(out[2 * first], dc * 0.05f, 1e-4);         // the first stage landed
    EXPECT_EQ(out[2 * (first + 256 + second + 1)], 0.0f);  // the second reached silence a period later
    // The mix-time sync already ran during rendering, so the one queued event is FadeEnded's.
    EXPECT_EQ(ProcessEvents(), 1);
    EXPECT_EQ(t.ends, 1);
    EXPECT_EQ(ChannelIsActive(mixer), ACTIVE_PLAYING);  // a slide to 0 leaves the channel running
}

TEST_F(SlideTest, SlideToZeroLeavesASilentChannelRunning) {
    StartConstant();
    ASSERT_TRUE(ChannelSlideAttribute(stream, ATTRIB_VOL, 0.0f, 10));
    Render(2000);
    EXPECT_EQ(ChannelIsActive(mixer), ACTIVE_PLAYING);
    EXPECT_EQ(ChannelIsActive(stream), ACTIVE_PLAYING);
}

// A 1000-frame source under a tempo stream that frees it, under an auto-freeing mixer that ends
// with its source; after 4000 frames and an event pass, every handle in the chain must be gone.
TEST_F(SlideTest, AutoFreeChainIsReleasedWhenPlayedOut) {
    const std::string path = dir.File("short.wav");
    WriteWav(path, Constant({0.5f, 0.5f}, 1000), 2, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    const HSTREAM m = Mixer_StreamCreate(kRate, 2, MIXER_END | STREAM_AUTOFREE);
    ASSERT_TRUE(Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX | STREAM_AUTOFREE));
    ASSERT_TRUE(ChannelPlay(m, 1));
    Render(4000);
    ProcessEvents();
    for (DWORD h : {s, t, m}) {
        EXPECT_FALSE(ChannelSetAttribute(h, ATTRIB_VOL, 1.0f));
        // Each handle is refused as invalid, proving it was released and not merely stopped.
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    }
}

TEST_F(SlideTest, LogarithmicCurveMapsVolumeToHundredDecibelRange) {
    // Set before the stream starts. On this curve volume v gives 100·(v−1) dB: 0.5 is -50 dB, 0.8
    // is -20 dB (gain 0.1), and 0 is silence.
    ASSERT_TRUE(SetConfig(CONFIG_CURVE_VOL, 1));
    StartConstant();
    struct Case {
        float volume;
        double gain;
    };
    for (const Case& c :
         {Case{1.0f, 1.0}, Case{0.5f, std::pow(10.0, -50.0 / 20)}, Case{0.8f, 0.1}, Case{0.0f, 0.0}}) {
        ASSERT_TRUE(ChannelSetAttribute(stream, ATTRIB_VOL, c.volume));
        const auto out = Render(64);
        // Index 10 is the left sample of frame 5, already playing at the new volume.
        EXPECT_NEAR(out[10], dc * c.gain, 1e-7) << c.volume;
    }
}

TEST_F(SlideTest, AbsurdValuesAreRefused) {
    StartConstant();
    const float nan = std::nanf("");
    struct Case {
        DWORD attribute;
        float value;
    };
    for (const Case& c :
         {Case{ATTRIB_VOL, nan}, Case{ATTRIB_VOL, -0.5f}, Case{ATTRIB_PAN, 2.0f},
          Case{ATTRIB_PAN, std::numeric_limits<float>::infinity()}, Case{ATTRIB_TEMPO, 10.0f}}) {
        EXPECT_FALSE(ChannelSetAttribute(stream, c.attribute, c.value));
        EXPECT_NE(ErrorGetCode(), ERROR_OK);
    }
    EXPECT_FALSE(ChannelSlideAttribute(stream, ATTRIB_VOL, nan, 100));
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    // 99 is not an attribute this engine knows, so it fails as an illegal type rather than an
    // illegal parameter.
    EXPECT_FALSE(ChannelSlideAttribute(stream, 99, 0.5f, 100));
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLTYPE);
    float v = 0;
    ASSERT_TRUE(ChannelGetAttribute(stream, ATTRIB_VOL, &v));
    // None of the refused calls touched the volume, which is still the default 1.
    EXPECT_EQ(v, 1.0f);
}

}  // namespace
}  // namespace audio::test
