// Cue chains built on an offline engine from WAV files written by the tests: what plays, where it
// is routed, with which levels, and what the operator is told when a file cannot be used.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ScriptedOperator.h"
#include "TempDir.h"
#include "audio/CueChannels.h"
#include "audio/OutputDevices.h"
#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"
#include "cuelist/CueList.h"
#include "cuelist/Settings.h"
#include "support/Fader.h"

namespace {

using namespace nv;

// Writes the two bytes of v as they lie in memory; WAV header fields are little-endian, which this
// matches on a little-endian host.
void Put16(std::ofstream& f, std::uint16_t v) {
    f.write(reinterpret_cast<const char*>(&v), 2);
}
void Put32(std::ofstream& f, std::uint32_t v) {
    f.write(reinterpret_cast<const char*>(&v), 4);
}

// Each channel holds its own constant value for the whole file; 8 or 16 bits.
void WriteConstantWav(const QString& path, const std::vector<float>& perChannel, double seconds,
                      int rate = 44100, int bits = 16) {
    const auto channels = static_cast<std::uint32_t>(perChannel.size());
    // Frame count is rounded from seconds times rate, so 2.5 s at 44100 Hz gives 110250 frames
    // and, for two 16-bit channels, 441000 data bytes.
    const auto frames = static_cast<std::uint32_t>(std::llround(seconds * rate));
    const std::uint32_t bytesPerSample = static_cast<std::uint32_t>(bits) / 8;
    const std::uint32_t dataBytes = frames * channels * bytesPerSample;
    std::ofstream f(path.toStdString(), std::ios::binary);
    f.write("RIFF", 4);
    // The RIFF size counts everything after this field: 4 bytes of WAVE, 8 of the fmt chunk
    // header, 16 of fmt body and 8 of the data header make the 36, plus the sample bytes.
    Put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    // A 16-byte fmt body with format tag 1 marks plain PCM.
    Put32(f, 16);
    Put16(f, 1);
    Put16(f, static_cast<std::uint16_t>(channels));
    Put32(f, static_cast<std::uint32_t>(rate));
    // Byte rate and block align follow from the layout, e.g. 44100 × 2 channels × 2 bytes = 176400
    // bytes per second and blocks of 4 bytes.
    Put32(f, static_cast<std::uint32_t>(rate) * channels * bytesPerSample);
    Put16(f, static_cast<std::uint16_t>(channels * bytesPerSample));
    Put16(f, static_cast<std::uint16_t>(bits));
    f.write("data", 4);
    Put32(f, dataBytes);
    // Samples are interleaved: each frame writes every channel's value once, in the order given.
    for (std::uint32_t i = 0; i < frames; ++i)
        for (float x : perChannel) {
            if (bits == 8) {
                // 8-bit PCM is unsigned around 128, so 0.5 becomes lround(63.5) + 128 = 192.
                const auto v = static_cast<std::uint8_t>(std::lround(x * 127.0f) + 128);
                f.write(reinterpret_cast<const char*>(&v), 1);
            } else {
                // 16-bit PCM is signed; going through int16_t keeps the two's-complement pattern,
                // so -0.25 scales to -8192 and is stored as 0xE000.
                Put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32767.0f))));
            }
        }
}

// The value a 16-bit file gives back for x.
float Q16(float x) {
    // Scales by 32767 as the writer does, then divides by 32768, so the expected value can differ
    // slightly from x; 0.5 gives 16384 / 32768 = 0.5.
    return static_cast<float>(std::lround(x * 32767.0f)) / 32768.0f;
}

// Tolerance for rendered samples, about 65 steps of a 16-bit sample (2e-3 × 32768).
constexpr float kTol = 2e-3f;
// Rows in the fixture's cue table; the tests use rows 0 to 3.
constexpr int kRows = 4;

class CueChannelsTest : public ::testing::Test {
  protected:
    // The engine is reset with two offline devices before the devices object starts, so device 1
    // has two outputs and device 2 has eight, which is what PlayFrame's device and speaker
    // arguments assume.
    CueChannelsTest() {
        audio::EngineOptions o;
        o.offline = true;
        o.offlineDevices = {{"Offline Stereo", 2}, {"Offline 7.1", 8}};
        audio::ResetEngine(o);
        devices.EngineStart({1, 0, false, false, 1, QString()});
        devices.GetDevices();
        // Table and runtime are both sized to kRows before any row is filled, since SetRow and the
        // Stream and Mixer accessors index them directly.
        cues.Table().Reset(kRows);
        cues.Runtime().Reset(kRows);
        cues.LastRow = kRows - 1;
        // The trailing slash lets bare names such as tone.wav, as the tests pass them, be found
        // inside the temporary folder.
        cues.CueFolder = dir.path() + QStringLiteral("/");
        // Every row starts with no file and SetRow's defaults, so a test changes only the cells it
        // is about.
        for (int r = 0; r < kRows; ++r)
            SetRow(r, QString());
    }
    ~CueChannelsTest() override { audio::ShutdownEngine(); }

    // Default row: full start and end levels on both sides, flat eq, stop time -1 for the whole
    // file, no speaker mask and a stereo cue.
    void SetRow(int r, const QString& file) {
        auto& t = cues.Table();
        const auto i = static_cast<std::size_t>(r);
        t[CueCol::File][i] = file;
        for (int c : {CueCol::StartLeft, CueCol::StartRight, CueCol::EndLeft, CueCol::EndRight})
            t[c][i] = QStringLiteral("100");
        for (int c : {CueCol::Eq1, CueCol::Eq2, CueCol::Eq3, CueCol::Eq4, CueCol::Eq5})
            t[c][i] = QStringLiteral("0");
        t[CueCol::Reverb1][i] = QStringLiteral("-20");
        t[CueCol::Reverb2][i] = QStringLiteral("0");
        t[CueCol::StartTime][i] = QStringLiteral("0");
        t[CueCol::StopTime][i] = QStringLiteral("-1");
        t[CueCol::Speed][i] = QStringLiteral("0");
        t[CueCol::Speakers][i] = QStringLiteral("0");
        t[CueCol::Stereo][i] = QStringLiteral("1");
        t[CueCol::Kind][i] = QStringLiteral("2");
    }
    // Returns a reference so a test can write a cell in place before calling LoadBass.
    QString& Cell(int col, int row) { return cues.Table()[col][static_cast<std::size_t>(row)]; }
    // Stream and mixer handles stored per row; the tests read 0 as nothing built for that row.
    audio::DWORD Stream(int row) { return cues.Runtime().CueStream[static_cast<std::size_t>(row)]; }
    audio::DWORD Mixer(int row) { return cues.Runtime().CueMixer[static_cast<std::size_t>(row)]; }

    // Plays the row's mixer and returns one frame (all outputs) well inside the render.
    std::vector<float> PlayFrame(int row, audio::DWORD device = 1, int speakers = 2) {
        // The mixer is what gets played; a failed play is recorded as a failure but the render
        // below still runs.
        EXPECT_TRUE(audio::ChannelPlay(Mixer(row), true));
        // 4410 frames is 0.1 s at 44100 Hz; the output is interleaved, kFrames × speakers floats.
        constexpr int kFrames = 4410;
        std::vector<float> out(static_cast<std::size_t>(kFrames) * speakers);
        EXPECT_TRUE(audio::OfflineAdvance(device, kFrames, out.data()));
        // Offset of the middle frame, 2205 × speakers (4410 on a stereo device), from which one
        // value per output is copied.
        const auto at = static_cast<std::size_t>(kFrames / 2) * speakers;
        return {out.begin() + static_cast<std::ptrdiff_t>(at),
                out.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(speakers))};
    }

    // Members are built in declaration order: dir comes before settings, which is given a file
    // inside it, and cues before devices and ch, which are constructed from it.
    test::TempDir dir;
    test::ScriptedOperator op;
    Fader master{0, 100, 100};
    // pan is handed to ch, which moves it from a row's levels; tests read it back after LoadBass.
    Fader pan{-100, 100, 0};
    Settings settings{dir.file("norvane.ini")};
    CueList cues{op, master, {}};
    OutputDevices devices{op, settings, cues};
    CueChannels ch{op, cues, devices, pan};
};

TEST_F(CueChannelsTest, BuildsAChainThatPlays) {
    WriteConstantWav(dir.file("tone.wav"), {0.5f, -0.25f}, 2.5);
    CueTimeDisplay shown;
    // Keeps the last display sent through onCueTime so its texts can be compared after the load.
    ch.onCueTime = [&](const CueTimeDisplay& d) { shown = d; };
    ch.LoadBass(QStringLiteral("tone.wav"), 0);

    // On failure, the titles of any operator messages are printed.
    ASSERT_TRUE(op.messages().empty()) << op.titles().join(", ").toStdString();
    ASSERT_NE(Stream(0), 0u);
    ASSERT_NE(Mixer(0), 0u);
    EXPECT_EQ(ch.CurrentChannel, Stream(0));
    EXPECT_EQ(ch.ChannelInfo.chans, 2u);
    EXPECT_NE(cues.Runtime().CueDsp[0], 0u);
    // The 110250-frame file gives exactly 2.5 s for both the runtime length and the shown time.
    EXPECT_FLOAT_EQ(cues.Runtime().CueLength[0], 2.5f);
    EXPECT_FLOAT_EQ(ch.CueTimeSeconds, 2.5f);
    EXPECT_EQ(ch.CueTimeRounded, 2);  // half to even
    EXPECT_EQ(ch.CueTimeLabel, "00:02");
    EXPECT_EQ(shown.cueTime, "00:02");
    // The stop time is shown in seconds with two decimals, while the cue time is whole seconds.
    EXPECT_EQ(shown.stopTime, "2.50");

    const auto f = PlayFrame(0);
    // Each output carries its own channel's constant, which shows left and right are not swapped.
    EXPECT_NEAR(f[0], Q16(0.5f), kTol);
    EXPECT_NEAR(f[1], Q16(-0.25f), kTol);
}

TEST_F(CueChannelsTest, LengthFromStartAndStopTimes) {
    WriteConstantWav(dir.file("tone.wav"), {0.5f, 0.5f}, 1.5);
    struct Case {
        const char* start;
        const char* stop;
        float length;
    } cases[] = {
        {"0", "-1", 1.5f},     // -1: the whole file
        {"0.25", "1", 0.75f},  // a section
        {"1", "0", 1.5f},      // a difference of -1 also means the whole file
        {"", "1", 1.5f},       // unparsable: the whole file
        {"0", "x", 1.5f},
    };
    // The same row is reloaded for every case, each load replacing the last.
    for (const auto& c : cases) {
        Cell(CueCol::StartTime, 0) = QString::fromLatin1(c.start);
        Cell(CueCol::StopTime, 0) = QString::fromLatin1(c.stop);
        ch.LoadBass(QStringLiteral("tone.wav"), 0);
        // A valid section gives stop minus start: 1 - 0.25 = 0.75.
        EXPECT_NEAR(cues.Runtime().CueLength[0], c.length, 1e-4) << c.start << ".." << c.stop;
    }
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(CueChannelsTest, SilentStartTakesThePanOfTheEndLevels) {
    WriteConstantWav(dir.file("tone.wav"), {0.5f, 0.5f}, 1.0);
    Cell(CueCol::StartLeft, 1) = QStringLiteral("0");
    Cell(CueCol::StartRight, 1) = QStringLiteral("0");
    Cell(CueCol::EndLeft, 1) = QStringLiteral("100");
    Cell(CueCol::EndRight, 1) = QStringLiteral("50");
    // Row 1 is used, so the checks also show LoadBass writes to the row it is given.
    ch.LoadBass(QStringLiteral("tone.wav"), 1);
    ASSERT_NE(Stream(1), 0u);

    float vol = -1, p = 2;
    ASSERT_TRUE(audio::ChannelGetAttribute(Stream(1), audio::ATTRIB_VOL, &vol));
    ASSERT_TRUE(audio::ChannelGetAttribute(Stream(1), audio::ATTRIB_PAN, &p));
    // Volume comes from the silent start levels, pan from the end levels: 100/50 gives pan -0.5,
    // which the pan fader and CuePan hold as -50.
    EXPECT_EQ(vol, 0.0f);
    EXPECT_FLOAT_EQ(p, -0.5f);
    EXPECT_EQ(pan.Position(), -50);
    EXPECT_EQ(cues.Runtime().CuePan[1], -50);

    const auto f = PlayFrame(1);
    // With volume exactly 0 the output is exactly silent, not merely near it.
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 0.0f);
}

TEST_F(CueChannelsTest, BalanceDspAttenuatesTheOppositeSide) {
    WriteConstantWav(dir.file("tone.wav"), {0.5f, 0.5f}, 1.0);
    struct Case {
        const char* left;
        const char* right;
        int cuePan;
        float leftGain, rightGain;
    } cases[] = {
        {"100", "50", -50, 1.0f, 0.5f},
        {"40", "100", 60, 0.4f, 1.0f},
    };
    // 100/50 should leave the left at full and halve the right; 40/100 gives cue pan 60 and leaves
    // 1 - 0.6 = 0.4 on the left.
    for (const auto& c : cases) {
        Cell(CueCol::StartLeft, 0) = QString::fromLatin1(c.left);
        Cell(CueCol::StartRight, 0) = QString::fromLatin1(c.right);
        ch.LoadBass(QStringLiteral("tone.wav"), 0);
        ASSERT_NE(Stream(0), 0u);
        EXPECT_EQ(cues.Runtime().CuePan[0], c.cuePan);
        // With the channel's own pan centred only the DSP shapes the sides.
        ASSERT_TRUE(audio::ChannelSetAttribute(Stream(0), audio::ATTRIB_PAN, 0.0f));
        // Volume is set to 1 as well, so the rendered levels are the DSP gains alone.
        ASSERT_TRUE(audio::ChannelSetAttribute(Stream(0), audio::ATTRIB_VOL, 1.0f));
        const auto f = PlayFrame(0);
        EXPECT_NEAR(f[0], Q16(0.5f) * c.leftGain, kTol) << c.left << "/" << c.right;
        EXPECT_NEAR(f[1], Q16(0.5f) * c.rightGain, kTol) << c.left << "/" << c.right;
        // The mixer is stopped before the next case reloads the row.
        audio::ChannelStop(Mixer(0));
    }
}

TEST_F(CueChannelsTest, EffectsAndTempoFromTheRow) {
    WriteConstantWav(dir.file("tone.wav"), {0.5f, 0.5f}, 1.0);
    Cell(CueCol::Eq3, 0) = QStringLiteral("6");
    Cell(CueCol::Reverb1, 0) = QStringLiteral("-10");
    Cell(CueCol::Reverb2, 0) = QStringLiteral("1500");
    Cell(CueCol::Speed, 0) = QStringLiteral("10");
    ch.LoadBass(QStringLiteral("tone.wav"), 0);
    ASSERT_NE(Stream(0), 0u);
    // fx refers to the row's effect handles in the runtime: indices 0 to 4 are the eq bands and 5
    // the reverb, as the checks below read them.
    const auto& fx = cues.Runtime().CueFx[0];

    audio::ParamEqParams eq;
    // The Eq3 cell feeds the third band, fx[2], centred at 1000 Hz; Eq5, left at 0, sits at 8000
    // Hz.
    ASSERT_TRUE(audio::FXGetParameters(fx[2], &eq));
    EXPECT_FLOAT_EQ(eq.fCenter, 1000.0f);
    EXPECT_FLOAT_EQ(eq.fBandwidth, 12.0f);
    EXPECT_FLOAT_EQ(eq.fGain, 6.0f);
    ASSERT_TRUE(audio::FXGetParameters(fx[4], &eq));
    EXPECT_FLOAT_EQ(eq.fCenter, 8000.0f);
    EXPECT_FLOAT_EQ(eq.fGain, 0.0f);

    audio::ReverbParams rv;
    ASSERT_TRUE(audio::FXGetParameters(fx[5], &rv));
    // A Reverb1 cell of -10 is expected as a mix of -12, and Reverb2 arrives as the reverb time.
    EXPECT_FLOAT_EQ(rv.fReverbMix, -12.0f);
    EXPECT_FLOAT_EQ(rv.fReverbTime, 1500.0f);
    EXPECT_FLOAT_EQ(rv.fHighFreqRTRatio, 0.1f);

    float tempo = 0;
    // The Speed cell reaches the tempo attribute unchanged.
    ASSERT_TRUE(audio::ChannelGetAttribute(Stream(0), audio::ATTRIB_TEMPO, &tempo));
    EXPECT_FLOAT_EQ(tempo, 10.0f);

    // The editor's band sliders go through SetEq; a gain beyond the range is held at its end.
    EXPECT_TRUE(ch.SetEq(1, 80, 20, 0));
    // SetEq numbers bands from 1, so band 1 is fx[0].
    ASSERT_TRUE(audio::FXGetParameters(fx[0], &eq));
    EXPECT_FLOAT_EQ(eq.fGain, 15.0f);
    // There are five bands, so band 6 has no effect to set and the call fails.
    EXPECT_FALSE(ch.SetEq(6, 80, 0, 0));

    // A second load replaces the effects instead of adding to them.
    const auto old = fx;
    ch.LoadBass(QStringLiteral("tone.wav"), 0);
    EXPECT_NE(cues.Runtime().CueFx[0][0], old[0]);
    // Reading through the old handle fails once the row is reloaded.
    EXPECT_FALSE(audio::FXGetParameters(old[0], &eq));
    EXPECT_TRUE(op.messages().empty());
}

// A refused file on row 2 gives one message and leaves that row's stream and mixer at 0.
TEST_F(CueChannelsTest, EightBitSourceIsRefused) {
    WriteConstantWav(dir.file("old.wav"), {0.5f, 0.5f}, 0.5, 44100, 8);
    ch.LoadBass(QStringLiteral("old.wav"), 2);
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].title, "Cue File problem");
    EXPECT_EQ(op.messages()[0].text, "8-bit sources are not allowed. Please select another.");
    EXPECT_EQ(Stream(2), 0u);
    EXPECT_EQ(Mixer(2), 0u);
}

// The message ends with the name as given, after a \n\r pair.
TEST_F(CueChannelsTest, MissingFileIsReported) {
    ch.LoadBass(QStringLiteral("missing.wav"), 0);
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].title, "Sound File problem");
    EXPECT_EQ(op.messages()[0].text,
              "Can't play the file! Please check the format and location.\n\rFile name: missing.wav");
    EXPECT_EQ(Stream(0), 0u);
}

// Only the lowercase wma, flac, m4a and ac3 names fail; uppercase or mixed-case extensions and
// .wav load the WAV data.
TEST_F(CueChannelsTest, ExtensionsChooseTheCreatorCaseSensitively) {
    // WAV data under other names: the format creators accept only their own format, the generic
    // creator accepts anything it can decode.
    struct Case {
        const char* name;
        bool plays;
    } cases[] = {
        {"a.WMA", true},  {"b.wma", false}, {"c.FLAC", true}, {"d.flac", false}, {"e.ac3", false},
        {"f.m4a", false}, {"g.M4A", true},  {"h.Wav", true},  {"i.wav", true},
    };
    for (const auto& c : cases) {
        WriteConstantWav(dir.file(QString::fromLatin1(c.name)), {0.5f, 0.5f}, 0.5);
        // Messages are cleared per case so the emptiness check sees only this load.
        op.Clear();
        ch.LoadBass(QString::fromLatin1(c.name), 0);
        // A stream exists exactly when no message was given.
        EXPECT_EQ(Stream(0) != 0, c.plays) << c.name;
        EXPECT_EQ(op.messages().empty(), c.plays) << c.name;
    }
}

TEST_F(CueChannelsTest, MaskRoutesToTheRightOutputs) {
    WriteConstantWav(dir.file("stereo.wav"), {0.5f, 0.25f}, 1.0);
    WriteConstantWav(dir.file("six.wav"), {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 1.0);
    WriteConstantWav(dir.file("mono.wav"), {0.5f}, 1.0);
    // Expected outputs for the 0.5/0.25 stereo file and the 0.5 mono file.
    const float L = Q16(0.5f), R = Q16(0.25f), M = Q16(0.5f);
    struct Case {
        const char* what;
        const char* file;
        int device;
        const char* speakers;
        int mask;  // SpeakerMask the matrix was built from
        std::vector<float> outputs;
    } cases[] = {
        {"stereo device, no mask: front pair", "stereo.wav", 1, "0", 15, {L, R}},
        {"stereo device, rear only: reduced to the default", "stereo.wav", 1, "2", 15, {L, R}},
        {"8 speakers, no mask: every pair", "stereo.wav", 2, "0", 15, {L, R, L, R, L, R, L, R}},
        {"8 speakers, bit 2: pair 0 to outputs 4 and 5", "stereo.wav", 2, "4", 4, {0, 0, 0, 0, L, R, 0, 0}},
        {"8 speakers, bits 1 and 3", "stereo.wav", 2, "10", 10, {0, 0, L, R, 0, 0, L, R}},
        {"6 channels to 8 speakers: pair to pair",
         "six.wav",
         2,
         "0",
         0x8421,
         {Q16(0.1f), Q16(0.2f), Q16(0.3f), Q16(0.4f), Q16(0.5f), Q16(0.6f), 0, 0}},
        {"mono file in a stereo cue: even outputs", "mono.wav", 2, "0", 15, {M, 0, M, 0, M, 0, M, 0}},
        {"mono file on a stereo device: left only", "mono.wav", 1, "15", 15, {M, 0}},
    };
    // Each load must fire onSpeakerOptionsRefresh exactly once, so the count rises by one per
    // case.
    int refreshes = 0;
    int expectedRefreshes = 0;
    ch.onSpeakerOptionsRefresh = [&] { ++refreshes; };
    for (const auto& c : cases) {
        // The cue device is chosen before the load, so each case's chain is built for that
        // device's output count.
        devices.SelectCueDevice(QString::number(c.device));
        Cell(CueCol::Speakers, 0) = QString::fromLatin1(c.speakers);
        ch.LoadBass(QString::fromLatin1(c.file), 0);
        ASSERT_NE(Stream(0), 0u) << c.what;
        // A 0 cell is recorded as 15 for stereo files and 0x8421 for the six-channel file; bit k
        // selects output pair k, so 10 (bits 1 and 3) reaches outputs 2, 3, 6 and 7, and cell 2 on
        // the stereo device names a pair it lacks and falls back to the front pair.
        EXPECT_EQ(ch.SpeakerMask, c.mask) << c.what;
        EXPECT_EQ(refreshes, ++expectedRefreshes) << c.what;
        // Renders on the case's device with as many outputs as there are expected values.
        const auto f = PlayFrame(0, static_cast<audio::DWORD>(c.device), static_cast<int>(c.outputs.size()));
        for (std::size_t o = 0; o < c.outputs.size(); ++o)
            EXPECT_NEAR(f[o], c.outputs[o], kTol) << c.what << ", output " << o;
        audio::ChannelStop(Mixer(0));
    }
    EXPECT_TRUE(op.messages().empty()) << op.titles().join(", ").toStdString();
}

TEST_F(CueChannelsTest, MonoCueReachesOnlyTheOutputsItsMaskNames) {
    WriteConstantWav(dir.file("stereo.wav"), {0.5f, 0.25f}, 1.0);
    // M is the mean of the rounded sides, about 0.375.
    const float L = Q16(0.5f), R = Q16(0.25f), M = (L + R) / 2;  // mono: both sides averaged
    struct Case {
        const char* what;
        const char* stereo;  // the row's Stereo cell
        int device;
        const char* speakers;
        std::vector<float> outputs;
    } cases[] = {
        {"0x10: first output", "0", 1, "16", {M, 0}},
        {"0x20: second output", "0", 1, "32", {0, M}},
        {"0x30: both", "0", 1, "48", {M, M}},
        {"0x10 on 8 speakers", "0", 2, "16", {M, 0, 0, 0, 0, 0, 0, 0}},
        {"0x90: outputs 0 and 3", "0", 2, "144", {M, 0, 0, M, 0, 0, 0, 0}},
        {"0x800: output 7", "0", 2, "2048", {0, 0, 0, 0, 0, 0, 0, M}},
        {"0x800 on a stereo device: no such output", "0", 1, "2048", {0, 0}},
        {"empty Stereo cell is stereo", "", 1, "16", {L, R}},
    };
    for (const auto& c : cases) {
        // A stereo cue routed elsewhere is loaded first: its mask must not route the mono cue.
        devices.SelectCueDevice(QString::number(c.device));
        Cell(CueCol::Speakers, 1) = QStringLiteral("1");
        ch.LoadBass(QStringLiteral("stereo.wav"), 1);
        // Row 1's cell of 1 leaves SpeakerMask at 1, which row 0's load must replace rather than
        // reuse.
        ASSERT_EQ(ch.SpeakerMask, 1) << c.what;

        Cell(CueCol::Stereo, 0) = QString::fromLatin1(c.stereo);
        // For a mono cue, mask bits from 0x10 up name single outputs: 0x10 is output 0, 0x20
        // output 1, 0x800 output 7, so 144 (0x90) reaches outputs 0 and 3, and a bit beyond the
        // device reaches nothing.
        Cell(CueCol::Speakers, 0) = QString::fromLatin1(c.speakers);
        ch.LoadBass(QStringLiteral("stereo.wav"), 0);
        ASSERT_NE(Stream(0), 0u) << c.what;
        // Only a cell of exactly 0 makes the cue mono; the empty cell stays stereo.
        const bool mono = std::string(c.stereo) == "0";
        EXPECT_EQ(ch.MonoCue, mono) << c.what;
        EXPECT_EQ(cues.Runtime().CueDspProc[0], mono ? CueDspProcKind::Mono : CueDspProcKind::Balance)
            << c.what;

        const int speakers = static_cast<int>(c.outputs.size());
        ASSERT_TRUE(audio::ChannelPlay(Mixer(0), true)) << c.what;
        constexpr int kFrames = 4410;
        std::vector<float> out(static_cast<std::size_t>(kFrames) * speakers);
        ASSERT_TRUE(audio::OfflineAdvance(static_cast<audio::DWORD>(c.device), kFrames, out.data()));
        // Every frame is checked, not just the middle; wrong counts all mismatches but only the
        // first four are reported.
        int wrong = 0;
        for (int f = 0; f < kFrames; ++f)
            for (int o = 0; o < speakers; ++o) {
                const float v = out[static_cast<std::size_t>(f) * speakers + o];
                if (std::fabs(v - c.outputs[static_cast<std::size_t>(o)]) > kTol && wrong++ < 4)
                    ADD_FAILURE() << c.what << ": frame " << f << ", output " << o << " is " << v;
            }
        EXPECT_EQ(wrong, 0) << c.what;
        audio::ChannelStop(Mixer(0));
    }
    EXPECT_TRUE(op.messages().empty()) << op.titles().join(", ").toStdString();
}

TEST_F(CueChannelsTest, PlaylistSkipsAMissingFirstEntry) {
    // The list has a header line, CRLF endings, and a first entry whose file is never written.
    WriteConstantWav(dir.file("Second.wav"), {0.5f, 0.25f}, 1.0);
    QFile list(dir.file("list.m3u"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("#EXTM3U\r\nfirst.wav\r\nSecond.wav\r\n");
    list.close();

    ch.LoadBass(QStringLiteral("list.m3u"), 0);
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].title, "Missing Playlist File");
    EXPECT_EQ(op.messages()[0].text,
              "Unable to find first.wav.\n\rPlease check your spelling or directories.");
    // The playlist stays active after the skipped entry, and its current entry is held in lower
    // case though the line reads Second.wav.
    EXPECT_TRUE(ch.PlaylistActive);
    EXPECT_EQ(ch.CurrentPlaylist().PlaylistEntry, "second.wav");
    ASSERT_NE(Stream(0), 0u);
    const auto f = PlayFrame(0);
    EXPECT_NEAR(f[0], Q16(0.5f), kTol);
    EXPECT_NEAR(f[1], Q16(0.25f), kTol);
}

TEST_F(CueChannelsTest, PlaylistProblems) {
    // A playlist that is not there: nothing is said and nothing is built.
    ch.LoadBass(QStringLiteral("gone.m3u"), 0);
    EXPECT_TRUE(op.messages().empty());
    // PlaylistActive is still set although nothing was built.
    EXPECT_TRUE(ch.PlaylistActive);
    EXPECT_EQ(Stream(0), 0u);

    // No entry exists: each is reported, then the stream creation names the playlist.
    QFile list(dir.file("empty.m3u"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // LF endings and no header here, and neither entry's file exists.
    list.write("a.wav\nb.wav\n");
    list.close();
    ch.LoadBass(QStringLiteral("empty.m3u"), 0);
    EXPECT_EQ(op.titles(),
              QStringList({"Missing Playlist File", "Missing Playlist File", "Sound File problem"}));
    EXPECT_EQ(op.messages().back().text,
              "Can't play the file! Please check the format and location.\n\rFile name: empty.m3u");
    // The current entry is left at the last one tried.
    EXPECT_EQ(ch.CurrentPlaylist().PlaylistEntry, "b.wav");
    EXPECT_EQ(Stream(0), 0u);
}

TEST_F(CueChannelsTest, DotComNamesAreInternetStreams) {
    // Any ".com" in the name, also in a folder, goes to the URL opener on the current row.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("radio.com")));
    const QString inFolder = dir.file(QStringLiteral("radio.com/tone.wav"));
    WriteConstantWav(inFolder, {0.5f, 0.25f}, 1.0);
    // The URL opener builds on the current row, 3, not on the row passed, which stays empty.
    cues.CurrentRow = 3;
    ch.LoadBass(inFolder, 0);
    EXPECT_TRUE(op.messages().empty()) << op.titles().join(", ").toStdString();
    EXPECT_EQ(Stream(0), 0u);
    ASSERT_NE(Stream(3), 0u);
    EXPECT_NE(Mixer(3), 0u);
    const auto f = PlayFrame(3);
    EXPECT_NEAR(f[0], Q16(0.5f), kTol);

    // A .com path with no file behind it fails in the opener; its message carries an error text
    // between the fixed start and the file name.
    const QString missing = dir.file(QStringLiteral("nowhere.com/none.mp3"));
    ch.LoadBass(missing, 0);
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].title, "Sound File problem");
    EXPECT_TRUE(op.messages()[0].text.startsWith("Can't play the file! Error is "));
    EXPECT_TRUE(op.messages()[0].text.endsWith("\n\rFile name: " + missing));
    // A failed open leaves no current channel.
    EXPECT_EQ(ch.CurrentChannel, 0u);
}

TEST_F(CueChannelsTest, CueTimeRoundsToWholeSeconds) {
    struct Case {
        double seconds;
        int rounded;
        const char* label;
    } cases[] = {
        {3.5, 4, "00:04"},
        {61.25, 61, "01:01"},
    };
    for (const auto& c : cases) {
        // At 8000 Hz the frame counts are exact, 28000 and 490000, so the lengths are exactly the
        // case seconds; the file is rewritten each case.
        WriteConstantWav(dir.file("t.wav"), {0.1f}, c.seconds, 8000);
        ch.LoadBass(QStringLiteral("t.wav"), 0);
        EXPECT_NEAR(ch.CueTimeSeconds, c.seconds, 1e-4);
        // 3.5 rounds half to even, to 4; 61.25 gives 61, shown as minutes and seconds 01:01.
        EXPECT_EQ(ch.CueTimeRounded, c.rounded);
        EXPECT_EQ(ch.CueTimeLabel, c.label);
    }
    // A zero length stays zero.
    EXPECT_EQ(CueChannels::fixfilelength(0), 0.0f);
}

}  // namespace
