// Tempo, equaliser, reverb and DSP procedures, measured on rendered samples.
#include <numeric>
#include <vector>

#include "AudioTestSupport.h"

namespace audio::test {
namespace {

// Adds two helpers shared by the tests below: one drains a decoding channel to its end, the other
// wraps a file in a decoding tempo stream.
class EffectsTest : public OfflineEngineTest {
  protected:
    // Reads a decoding channel to its end.
    static std::vector<float> ReadAll(DWORD h, int chans) {
        // block holds 4096 frames of `chans` interleaved floats; each read appends only the
        // samples actually returned, so a short last read adds no stale samples from the block
        // before.
        std::vector<float> all, block(4096 * chans);
        for (;;) {
            const DWORD got =
                ChannelGetData(h, block.data(), static_cast<DWORD>(block.size() * sizeof(float)));
            // A return of (DWORD)-1 or 0 ends the loop, so a handle that fails or has ended gives
            // an empty or complete vector instead of looping forever.
            if (got == static_cast<DWORD>(-1) || got == 0) break;
            // got is in bytes, so dividing by sizeof(float) gives a sample count: 32768 bytes →
            // 8192 samples, which is 4096 stereo frames.
            all.insert(all.end(), block.begin(), block.begin() + got / sizeof(float));
        }
        return all;
    }
    HSTREAM TempoOf(const std::string& path) {
        const HSTREAM s =
            StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in void functions. A
        // failed open is recorded, and the tempo call below still runs.
        EXPECT_NE(s, 0u);
        // FX_FREESOURCE ties the source to the tempo stream, so freeing the returned handle is
        // enough. The tempo stream is itself decoding and is read with ChannelGetData.
        return FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    }
};

// Tempo is a percentage change. At +50, 2 s of source plays in 2/1.5 ≈ 1.33 s; at -20 it plays in
// 2/0.8 = 2.5 s; at 0 it stays 2 s. The reported length stays the source's 2 s in every case, and
// only the number of frames read changes.
TEST_F(EffectsTest, TempoChangesDurationNotLength) {
    const std::string path = dir.File("two.wav");
    WriteWav(path, Sine(440, 2.0, kRate, 2), 2, kRate);
    struct Case {
        float tempo;
        double seconds;
    };
    for (const Case& c : {Case{50.0f, 2.0 / 1.5}, Case{-20.0f, 2.0 / 0.8}, Case{0.0f, 2.0}}) {
        const HSTREAM t = TempoOf(path);
        ASSERT_TRUE(ChannelSetAttribute(t, ATTRIB_TEMPO, c.tempo));
        float v = 0;
        ASSERT_TRUE(ChannelGetAttribute(t, ATTRIB_TEMPO, &v));
        EXPECT_EQ(v, c.tempo);
        // A length in bytes converted back to seconds gives the source duration whatever the
        // tempo.
        EXPECT_DOUBLE_EQ(ChannelBytes2Seconds(t, ChannelGetLength(t, POS_BYTE)), 2.0);
        const auto out = ReadAll(t, 2);
        // out is interleaved stereo, so size/2 is frames and dividing by kRate gives seconds.
        EXPECT_NEAR(out.size() / 2.0 / kRate, c.seconds, 0.02) << c.tempo;
        StreamFree(t);
    }
}

// A 500 ms slide to +50 must finish within one read of about a second of output. It must leave the
// attribute exactly at its target and queue one SYNC_SLIDE event whose data names the attribute.
TEST_F(EffectsTest, TempoSlideLandsOnItsTargetAndRaisesItsSync) {
    const std::string path = dir.File("two.wav");
    WriteWav(path, Sine(440, 2.0, kRate, 2), 2, kRate);
    const HSTREAM t = TempoOf(path);
    DWORD seen = 0;
    // A captureless lambda converts to the plain callback pointer; it stores the sync's data
    // argument through the user pointer.
    auto onSlide = [](HSYNC, DWORD, DWORD data, void* u) { *static_cast<DWORD*>(u) = data; };
    ASSERT_NE(ChannelSetSync(t, SYNC_SLIDE, 0, onSlide, &seen), 0u);
    ASSERT_TRUE(ChannelSlideAttribute(t, ATTRIB_TEMPO, 50.0f, 500));
    EXPECT_TRUE(ChannelIsSliding(t, ATTRIB_TEMPO));
    std::vector<float> out(2 * kRate);
    ChannelGetData(t, out.data(), static_cast<DWORD>(out.size() * 4));
    EXPECT_FALSE(ChannelIsSliding(t, ATTRIB_TEMPO));
    float v = 0;
    ASSERT_TRUE(ChannelGetAttribute(t, ATTRIB_TEMPO, &v));
    EXPECT_EQ(v, 50.0f);
    // ProcessEvents delivers queued syncs and returns how many it delivered; the slide's end must
    // have queued exactly one.
    EXPECT_EQ(ProcessEvents(), 1);
    EXPECT_EQ(seen, ATTRIB_TEMPO);
}

// Output frames the device had mixed when a position of the source was reached.
struct Reached {
    // -1 means the sync never fired; the test asserts that it became non-negative.
    std::int64_t frames = -1;
};
// Registered as a mixtime sync, so it reads device 1's rendered-frame count when the mixer pulls
// the synced source position.
void AtPosition(HSYNC, DWORD, DWORD, void* u) {
    static_cast<Reached*>(u)->frames = CurrentEngine().GetDevice(1)->FramesRendered();
}

// The sync sits at 1.5 s of source time on a stream at +50 %, so it should fire after 1.5/1.5 = 1
// s of output.
TEST_F(EffectsTest, PositionSyncOnAFasterStreamFiresWhenItsSourcePositionIsHeard) {
    const std::string path = dir.File("three.wav");
    WriteWav(path, Sine(440, 3.0, kRate, 2), 2, kRate);
    const HSTREAM t = TempoOf(path);
    ASSERT_TRUE(ChannelSetAttribute(t, ATTRIB_TEMPO, 50.0f));
    const HSTREAM m = Mixer_StreamCreate(kRate, 2, MIXER_END);
    ASSERT_TRUE(Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX));
    Reached r;
    ASSERT_NE(ChannelSetSync(t, SYNC_POS | SYNC_MIXTIME, ChannelSeconds2Bytes(t, 1.5), AtPosition, &r), 0u);
    ASSERT_TRUE(ChannelPlay(m, 1));
    // 400 × 256 = 102400 frames are rendered, enough to pass the 1 s point whenever kRate is below
    // that count.
    for (int i = 0; i < 400; ++i)
        Render(256);
    ASSERT_GE(r.frames, 0);
    EXPECT_NEAR(r.frames / static_cast<double>(kRate), 1.0, 0.05);  // 1.5 s of source at 150 %
}

// At tempo 0 the samples must pass through unchanged. The only difference from the generated sine
// is the file's quantisation, which Quantised16 reproduces.
TEST_F(EffectsTest, TempoAtZeroPassesSamplesUntouched) {
    const std::string path = dir.File("tone.wav");
    const auto sine = Sine(440, 0.3, kRate, 2);
    WriteWav(path, sine, 2, kRate);
    const auto out = ReadAll(TempoOf(path), 2);
    // Equal sizes show that the tempo stage added or dropped no frames.
    ASSERT_EQ(out.size(), sine.size());
    for (std::size_t i = 0; i < sine.size(); ++i)
        ASSERT_EQ(out[i], Quantised16(sine[i])) << i;
}

TEST_F(EffectsTest, AbsurdTempoIsRefused) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(440, 0.3, kRate, 2), 2, kRate);
    const HSTREAM t = TempoOf(path);
    // NaN fails every comparison, so it needs its own case. The error code is checked after each
    // attempt, not only the last.
    for (float bad : {-100.0f, -96.0f, std::nanf(""), 1e9f}) {
        EXPECT_FALSE(ChannelSetAttribute(t, ATTRIB_TEMPO, bad));
        EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    }
}

// Level gain in dB of a sine through one equaliser band, measured after the filter settles.
double BandGainDb(EffectsTest* self, const std::string& path, ParamEqParams p,
                  const std::vector<float>& input) {
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    // The equaliser is the only effect on the channel, at priority 1.
    const HFX fx = ChannelSetFX(s, FX_PARAMEQ, 1);
    EXPECT_NE(fx, 0u);
    EXPECT_TRUE(FXSetParameters(fx, &p));
    std::vector<float> out(input.size());
    // The file holds exactly input.size() floats, so out lines up sample for sample with input.
    ChannelGetData(s, out.data(), static_cast<DWORD>(out.size() * sizeof(float)));
    // The first 8820 samples of both signals are skipped so the filter's start-up transient is not
    // counted. Both RMS values then cover the same span.
    const std::size_t skip = 8820;
    const double in = Rms(input.data() + skip, input.size() - skip);
    const double got = Rms(out.data() + skip, out.size() - skip);
    StreamFree(s);
    // Converts an RMS amplitude ratio to dB: got/in ≈ 3.98 gives 20·log10(3.98) ≈ 12 dB.
    return 20 * std::log10(got / in);
}

// At a band's centre the measured gain must equal the band's gain. A probe at 8 kHz through a 1
// kHz band must stay within 1 dB of 0, and a 0 dB band must change the level by less than 0.01 dB.
TEST_F(EffectsTest, EqualiserBandGainAtItsCentre) {
    struct Case {
        float centre, gain, probe, expectDb, tolerance;
    };
    const Case cases[] = {
        {1000, 12, 1000, 12, 0.5}, {1000, -12, 1000, -12, 0.5}, {80, 15, 80, 15, 0.5},
        {8000, 6, 8000, 6, 0.5},   {1000, 12, 8000, 0, 1.0},    {250, 0, 250, 0, 0.01},
    };
    for (const Case& c : cases) {
        // Cases sharing a probe frequency rewrite the same file with the same mono sine.
        const std::string path = dir.File("probe" + std::to_string(static_cast<int>(c.probe)) + ".wav");
        // An amplitude of 0.1 leaves room for +15 dB (×5.6, peak ≈ 0.56) without passing full
        // scale.
        const auto input = Sine(c.probe, 1.0, kRate, 1, 0.1);
        WriteWav(path, input, 1, kRate, 32);
        ParamEqParams p;
        p.fCenter = c.centre;
        p.fBandwidth = 12;
        p.fGain = c.gain;
        EXPECT_NEAR(BandGainDb(this, path, p, input), c.expectDb, c.tolerance) << c.centre << " " << c.gain;
    }
}

// Parameters are range-checked on set and read back as set. After removal, an effect handle is
// dead: reads fail with ERROR_HANDLE and a second removal fails. An unknown effect type gives
// ERROR_ILLTYPE.
TEST_F(EffectsTest, EffectParametersReadBackAndAreChecked) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(440, 0.3, kRate), 1, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    const HFX eq = ChannelSetFX(s, FX_PARAMEQ, 1);
    const HFX rv = ChannelSetFX(s, FX_REVERB, 1);
    ReverbParams r;
    ASSERT_TRUE(FXGetParameters(rv, &r));
    r.fReverbMix = -97.0f;  // below the -96 dB floor
    EXPECT_FALSE(FXSetParameters(rv, &r));
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    r.fReverbMix = -12;
    r.fReverbTime = 1500;
    r.fHighFreqRTRatio = 0.1f;
    ASSERT_TRUE(FXSetParameters(rv, &r));
    ReverbParams back;
    ASSERT_TRUE(FXGetParameters(rv, &back));
    EXPECT_EQ(back.fReverbTime, 1500);
    EXPECT_EQ(back.fReverbMix, -12);
    ParamEqParams e{250, 12, std::nanf("")};
    EXPECT_FALSE(FXSetParameters(eq, &e));
    e.fGain = -100;
    EXPECT_FALSE(FXSetParameters(eq, &e));
    ASSERT_TRUE(ChannelRemoveFX(s, eq));
    EXPECT_FALSE(FXGetParameters(eq, &e));
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    EXPECT_FALSE(ChannelRemoveFX(s, eq));
    EXPECT_EQ(ChannelSetFX(s, 42, 1), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLTYPE);
}

// Energy of the reverb tail between 0.3 s and 0.8 s after a click.
double TailEnergy(const std::string& path, float timeMs) {
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    const HFX rv = ChannelSetFX(s, FX_REVERB, 1);
    ReverbParams p{0.0f, 0.0f, timeMs, 0.5f};
    EXPECT_TRUE(FXSetParameters(rv, &p));
    // One second of stereo at 44100 Hz, the whole click file.
    std::vector<float> out(2 * 44100);
    ChannelGetData(s, out.data(), static_cast<DWORD>(out.size() * sizeof(float)));
    double e = 0;
    // Frames 13230 to 35280 are 0.3 s and 0.8 s at 44100 Hz, doubled for interleaved stereo. The
    // click in frame 0 lies outside this window, so the window measures only the tail.
    for (std::size_t i = 2 * 13230; i < 2 * 35280; ++i)
        e += out[i] * out[i];
    StreamFree(s);
    return e;
}

// A single 0.9 click followed by silence. In the same window, a longer reverb time must give a
// much louder tail: more than 10× from 300 to 1000 ms, and more than 2× from 1000 to 3000 ms.
TEST_F(EffectsTest, ReverbTailGrowsWithItsTime) {
    std::vector<float> click(2 * 44100, 0.0f);
    click[0] = click[1] = 0.9f;
    const std::string path = dir.File("click.wav");
    WriteWav(path, click, 2, kRate, 32);
    const double shortTail = TailEnergy(path, 300);
    const double mid = TailEnergy(path, 1000);
    const double longTail = TailEnergy(path, 3000);
    EXPECT_GT(mid, 10 * shortTail);
    EXPECT_GT(longTail, 2 * mid);
    EXPECT_GT(longTail, 0.0);
}

// With the mix at its -96 dB floor the wet path must add nothing, so the output equals the
// quantised input exactly.
TEST_F(EffectsTest, ReverbAtMinusNinetySixDbLeavesTheSignalDry) {
    const std::string path = dir.File("tone.wav");
    const auto sine = Sine(440, 0.2, kRate, 2);
    WriteWav(path, sine, 2, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    const HFX rv = ChannelSetFX(s, FX_REVERB, 1);
    ReverbParams p{0.0f, -96.0f, 2000.0f, 0.1f};
    ASSERT_TRUE(FXSetParameters(rv, &p));
    const auto out = ReadAll(s, 2);
    ASSERT_EQ(out.size(), sine.size());
    // A stride of 97 spreads the check over the whole file, and because 97 is odd the checked
    // samples alternate between left and right.
    for (std::size_t i = 0; i < out.size(); i += 97)
        ASSERT_EQ(out[i], Quantised16(sine[i]));
}

// The balance DSP of a stereo cue: attenuates one side in place on float samples.
void Balance(HDSP, DWORD, void* buffer, DWORD length, void* user) {
    // pan is read through the user pointer on every call, so changing the float changes the effect
    // while the DSP stays set.
    const float pan = *static_cast<float*>(user);
    auto* f = static_cast<float*>(buffer);
    // length is in bytes, so /4 gives the float count. Stepping by 2 walks stereo frames, with
    // left at i and right at i+1. The i + 1 bound leaves a trailing odd float untouched.
    for (DWORD i = 0; i + 1 < length / 4; i += 2) {
        // A negative pan lowers the right side (-0.5 scales it by 0.5); a positive pan lowers the
        // left by 1 - pan; zero leaves both sides alone.
        if (pan < 0) f[i + 1] *= 1 + pan;
        if (pan > 0) f[i] *= 1 - pan;
    }
}

// A constant 0.5 goes through pan -0.5: left stays 0.5 and right is halved. This shows that the
// DSP gets float samples and that its in-place writes reach the mixer. Once the DSP is removed,
// right is back to full level.
TEST_F(EffectsTest, DspProcedureGetsFloatSamplesInPlace) {
    const std::string path = dir.File("dc.wav");
    WriteWav(path, Constant({0.5f, 0.5f}, 10000), 2, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    float pan = -0.5f;
    const HDSP d = ChannelSetDSP(s, Balance, &pan, 1);
    ASSERT_NE(d, 0u);
    const HSTREAM m = Mixer_StreamCreate(kRate, 2, 0);
    ASSERT_TRUE(Mixer_StreamAddChannel(m, s, MIXER_CHAN_MATRIX));
    ASSERT_TRUE(ChannelPlay(m, 1));
    auto out = Render(100);
    // Indices 20 and 21 are the left and right samples of frame 10.
    EXPECT_FLOAT_EQ(out[20], Quantised16(0.5f));
    EXPECT_FLOAT_EQ(out[21], Quantised16(0.5f) * 0.5f);
    ASSERT_TRUE(ChannelRemoveDSP(s, d));
    // These 100 frames are rendered after removal, so the right side must be unscaled.
    out = Render(100);
    EXPECT_FLOAT_EQ(out[21], Quantised16(0.5f));
}

}  // namespace
}  // namespace audio::test
