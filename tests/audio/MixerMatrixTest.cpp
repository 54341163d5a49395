// Mixers route each source through its matrix: outputs x source channels of gains.
#include "AudioTestSupport.h"

namespace audio::test {
namespace {

class MixerMatrixTest : public OfflineEngineTest {};

constexpr float kL = 0.5f;
constexpr float kR = -0.25f;

struct RouteCase {
    const char* name;
    int device;
    int outputs;
    int sourceChans;
    std::vector<float> matrix;    // empty: the default
    std::vector<float> expected;  // per output, in units of the source channels' values
};

TEST_F(MixerMatrixTest, RoutesAndDownMixesAsGiven) {
    const float l = Quantised16(kL), r = Quantised16(kR), m = Quantised16(kL);
    const RouteCase cases[] = {
        {"default stereo", 1, 2, 2, {}, {l, r}},
        {"swap", 1, 2, 2, {0, 1, 1, 0}, {r, l}},
        {"down-mix to left", 1, 2, 2, {0.5f, 0.5f, 0, 0}, {(l + r) / 2, 0}},
        {"pair 0 to output pair 1 of eight",
         2,
         8,
         2,
         {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, l, r, 0, 0, 0, 0}},
        {"default stereo on eight", 2, 8, 2, {}, {l, r, 0, 0, 0, 0, 0, 0}},
        {"mono to the even outputs", 2, 8, 1, {1, 0, 1, 0, 1, 0, 1, 0}, {m, 0, m, 0, m, 0, m, 0}},
        {"mono default", 1, 2, 1, {}, {m, m}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.device == 2 && !SetDevice(2)) {
            ASSERT_TRUE(Init(2, kRate, 0));
        }
        ASSERT_TRUE(SetDevice(c.device));
        const std::string path = dir.File(std::string(c.name) + ".wav");
        WriteWav(path, c.sourceChans == 2 ? Constant({kL, kR}, 4000) : Constant({kL}, 4000), c.sourceChans,
                 kRate);
        const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
        ASSERT_NE(s, 0u);
        const HSTREAM mix = Mixer_StreamCreate(kRate, c.outputs, MIXER_END | STREAM_AUTOFREE);
        ASSERT_TRUE(Mixer_StreamAddChannel(mix, s, MIXER_CHAN_MATRIX | STREAM_AUTOFREE));
        if (!c.matrix.empty()) {
            ASSERT_TRUE(Mixer_ChannelSetMatrix(s, c.matrix.data(), c.outputs, c.sourceChans))
                << ErrorGetCode();
        }
        ASSERT_TRUE(ChannelPlay(mix, 1));
        const auto out = Render(1000, c.device);
        for (int o = 0; o < c.outputs; ++o)
            EXPECT_FLOAT_EQ(out[500 * c.outputs + o], c.expected[o]) << "output " << o;
        ChannelStop(mix);
        ProcessEvents();
    }
}

TEST_F(MixerMatrixTest, RefusedMatrixKeepsTheDefault) {
    const std::string path = dir.File("lr.wav");
    WriteWav(path, Constant({kL, kR}, 4000), 2, kRate);
    const auto [mix, s] = PlayFile(path);
    const float wrongRows[6] = {0, 1, 1, 0, 1, 1};
    EXPECT_FALSE(Mixer_ChannelSetMatrix(s, wrongRows, 3, 2));
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    EXPECT_FALSE(Mixer_ChannelSetMatrix(s, wrongRows, 2, 3));
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    const float nan[4] = {std::nanf(""), 0, 0, 1};
    EXPECT_FALSE(Mixer_ChannelSetMatrix(s, nan, 2, 2));
    EXPECT_FALSE(Mixer_ChannelSetMatrix(s, nullptr, 2, 2));
    const HSTREAM loose = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    EXPECT_FALSE(Mixer_ChannelSetMatrix(loose, wrongRows, 2, 2));  // not in a mixer
    const auto out = Render(100);
    EXPECT_FLOAT_EQ(out[100], Quantised16(kL));
    EXPECT_FLOAT_EQ(out[101], Quantised16(kR));
}

TEST_F(MixerMatrixTest, MatrixChangeWhilePlayingTakesEffectInTheNextBlock) {
    const std::string path = dir.File("lr.wav");
    WriteWav(path, Constant({kL, kR}, 20000), 2, kRate);
    const auto [mix, s] = PlayFile(path);
    Render(256);
    const float mute[4] = {0, 0, 0, 0};
    ASSERT_TRUE(Mixer_ChannelSetMatrix(s, mute, 2, 2));
    const auto out = Render(256);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[511], 0.0f);
}

TEST_F(MixerMatrixTest, SourcesAreRefusedWhenTheyCannotJoin) {
    const std::string path = dir.File("a.wav");
    WriteWav(path, Constant({kL}, 100), 1, kRate);
    const HSTREAM playable = StreamCreateFile(0, path.c_str(), 0, 0, SAMPLE_FLOAT);
    const HSTREAM decode = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    const HSTREAM m1 = Mixer_StreamCreate(kRate, 2, 0);
    const HSTREAM m2 = Mixer_StreamCreate(kRate, 2, 0);
    EXPECT_FALSE(Mixer_StreamAddChannel(m1, playable, 0));
    EXPECT_EQ(ErrorGetCode(), ERROR_DECODE);
    EXPECT_TRUE(Mixer_StreamAddChannel(m1, decode, 0));
    EXPECT_FALSE(Mixer_StreamAddChannel(m2, decode, 0));
    EXPECT_EQ(ErrorGetCode(), ERROR_ALREADY);
    EXPECT_EQ(Mixer_ChannelGetMixer(decode), m1);
    EXPECT_EQ(Mixer_StreamCreate(kRate, 9, 0), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_ILLPARAM);
    EXPECT_FALSE(ChannelPlay(decode, 1));
    EXPECT_EQ(ErrorGetCode(), ERROR_DECODE);
}

}  // namespace
}  // namespace audio::test
