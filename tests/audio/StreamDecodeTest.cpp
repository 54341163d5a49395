// Decoding streams: sample-exact content, lengths and positions in bytes, formats refused with their codes.
#include <fstream>

#include "AudioTestSupport.h"

namespace audio::test {
namespace {

class StreamDecodeTest : public OfflineEngineTest {};

// A 441 Hz stereo tone of half a second must come back as float, sample for sample equal to what
// 16-bit storage keeps.
TEST_F(StreamDecodeTest, SixteenBitWavDecodesSampleExactToFloat) {
    const auto signal = Sine(441.0, 0.5, kRate, 2);
    const std::string path = dir.File("tone.wav");
    WriteWav(path, signal, 2, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    ASSERT_NE(s, 0u) << ErrorGetCode();
    // The buffer has room for 64 extra floats, so getting exactly the signal's byte count shows
    // decoding stops at the file's end.
    std::vector<float> got(signal.size() + 64);
    const DWORD bytes = ChannelGetData(s, got.data(), static_cast<DWORD>(got.size() * sizeof(float)));
    ASSERT_EQ(bytes, signal.size() * sizeof(float));
    for (std::size_t i = 0; i < signal.size(); ++i)
        ASSERT_FLOAT_EQ(got[i], Quantised16(signal[i])) << i;
    EXPECT_EQ(ChannelIsActive(s), ACTIVE_STOPPED);  // a decoding channel read to its end
}

// Two seconds at 44100 Hz is 88200 frames; float stereo takes 8 bytes per frame and the default
// 16-bit stereo 4, so every byte figure scales with the format.
TEST_F(StreamDecodeTest, LengthAndPositionsAreBytesOfTheSampleFormat) {
    const std::string path = dir.File("two-seconds.wav");
    WriteWav(path, Sine(100, 2.0, kRate, 2), 2, kRate);
    struct Case {
        DWORD flags;
        QWORD bytesPerFrame;
    };
    for (const Case& c : {Case{STREAM_DECODE | SAMPLE_FLOAT, 8}, Case{STREAM_DECODE, 4}}) {
        const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, c.flags | STREAM_PRESCAN);
        ASSERT_NE(s, 0u);
        EXPECT_EQ(ChannelGetLength(s, POS_BYTE), 88200u * c.bytesPerFrame);
        EXPECT_DOUBLE_EQ(ChannelBytes2Seconds(s, ChannelGetLength(s, POS_BYTE)), 2.0);
        // 1.5 s is 66150 frames and 0.25 s is 11025 frames.
        EXPECT_EQ(ChannelSeconds2Bytes(s, 1.5), 66150u * c.bytesPerFrame);
        ASSERT_TRUE(ChannelSetPosition(s, ChannelSeconds2Bytes(s, 0.25), POS_BYTE));
        EXPECT_EQ(ChannelGetPosition(s, POS_BYTE), 11025u * c.bytesPerFrame);
        ChannelInfo info;
        ASSERT_TRUE(ChannelGetInfo(s, &info));
        EXPECT_EQ(info.chans, 2u);
        EXPECT_EQ(info.freq, static_cast<DWORD>(kRate));
        // Neither opening reports 8 bits for a 16-bit file.
        EXPECT_EQ(info.flags & SAMPLE_8BITS, 0u);
        EXPECT_TRUE(StreamFree(s));
    }
}

TEST_F(StreamDecodeTest, SeekLandsOnTheExactFrame) {
    const std::string path = dir.File("ramp.wav");
    // The ramp wraps every 20000 frames, keeping values below 0.5 while frames within one run stay
    // distinct.
    std::vector<float> ramp(44100);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i % 20000) / 40000.0f;
    WriteWav(path, ramp, 1, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    ASSERT_NE(s, 0u);
    // Seeks jump back and forth and include the first and last frames; a mono float frame is 4
    // bytes.
    for (std::int64_t frame : {30000, 123, 9000, 0, 44099}) {
        ASSERT_TRUE(ChannelSetPosition(s, static_cast<QWORD>(frame) * 4, POS_BYTE));
        float x = -1;
        ASSERT_EQ(ChannelGetData(s, &x, 4), 4u);
        EXPECT_FLOAT_EQ(x, Quantised16(ramp[frame])) << frame;
    }
}

TEST_F(StreamDecodeTest, MonoFlagDownMixesToTheMeanOfTheChannels) {
    const std::string path = dir.File("lr.wav");
    WriteWav(path, Constant({0.5f, -0.25f}, 1000), 2, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_MONO | SAMPLE_FLOAT);
    ASSERT_NE(s, 0u);
    ChannelInfo info;
    ChannelGetInfo(s, &info);
    EXPECT_EQ(info.chans, 1u);
    // Each mono float is one frame, so x[2] is the third frame.
    float x[4];
    ASSERT_EQ(ChannelGetData(s, x, sizeof(x)), sizeof(x));
    // Left 0.5 and right -0.25 mix to their mean, about 0.125 after each is quantised.
    EXPECT_NEAR(x[2], (Quantised16(0.5f) + Quantised16(-0.25f)) / 2, 1e-6);
}

TEST_F(StreamDecodeTest, EightBitSourceIsReportedAsEightBit) {
    const std::string path = dir.File("eight.wav");
    WriteWav(path, Sine(440, 0.1, kRate), 1, kRate, 8);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    ASSERT_NE(s, 0u);
    // The tempo stream over a file opened as float still reports SAMPLE_8BITS, the bit depth the
    // file was stored in.
    const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    ASSERT_NE(t, 0u);
    ChannelInfo info;
    ASSERT_TRUE(ChannelGetInfo(t, &info));
    EXPECT_NE(info.flags & SAMPLE_8BITS, 0u);
}

TEST_F(StreamDecodeTest, BadFilesGiveTheirErrorCodes) {
    const std::string text = dir.File("notes.mp3");
    // The temporary stream writes and closes at the end of the statement, leaving a text file with
    // an audio name.
    std::ofstream(text) << "This is a text file with an audio name.\nIt has no frames at all.\n";
    const std::string empty = dir.File("empty.wav");
    std::ofstream(empty).close();
    const std::string truncated = dir.File("truncated.wav");
    WriteWav(truncated, Sine(440, 0.1, kRate), 1, kRate);
    // 30 bytes cuts the file inside its header.
    std::filesystem::resize_file(truncated, 30);  // cut inside the header
    const std::string headerOnly = dir.File("header-only.wav");
    // A valid header with no samples is also refused as a format error.
    WriteWav(headerOnly, {}, 1, kRate);
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {dir.File("missing.wav"), ERROR_FILEOPEN},
        {dir.path(), ERROR_FILEOPEN},
        {text, ERROR_FORMAT},
        {empty, ERROR_FORMAT},
        {truncated, ERROR_FORMAT},
        {headerOnly, ERROR_FORMAT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StreamCreateFile(0, c.path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN),
                  0u)
            << c.path;
        EXPECT_EQ(ErrorGetCode(), c.error) << c.path;
    }
}

TEST_F(StreamDecodeTest, FormatSpecificCreatorsRefuseOtherFormats) {
    const std::string wav = dir.File("plain.wav");
    WriteWav(wav, Sine(440, 0.1, kRate), 1, kRate);
    using Creator = HSTREAM (*)(BOOL, const void*, QWORD, QWORD, DWORD);
    for (Creator create : {&WMA_StreamCreateFile, &FLAC_StreamCreateFile, &MP4_StreamCreateFile,
                           &AAC_StreamCreateFile, &ALAC_StreamCreateFile, &AC3_StreamCreateFile}) {
        EXPECT_EQ(create(0, wav.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT), 0u);
        EXPECT_EQ(ErrorGetCode(), ERROR_FORMAT);
    }
}

TEST_F(StreamDecodeTest, PositionBeyondTheEndIsAPositionError) {
    const std::string path = dir.File("short.wav");
    WriteWav(path, Sine(440, 0.5, kRate), 1, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    ASSERT_NE(s, 0u);
    const QWORD len = ChannelGetLength(s, POS_BYTE);
    // A position exactly at the length is allowed; one mono float frame past it (4 bytes) is not.
    EXPECT_TRUE(ChannelSetPosition(s, len, POS_BYTE));
    EXPECT_FALSE(ChannelSetPosition(s, len + 4, POS_BYTE));
    EXPECT_EQ(ErrorGetCode(), ERROR_POSITION);
    // Ten seconds lies far beyond a half-second file.
    EXPECT_FALSE(ChannelSetPosition(s, ChannelSeconds2Bytes(s, 10.0), POS_BYTE));
    EXPECT_EQ(ErrorGetCode(), ERROR_POSITION);
}

TEST_F(StreamDecodeTest, StaleAndUnknownHandlesFailWithTheHandleError) {
    const std::string path = dir.File("a.wav");
    WriteWav(path, Sine(440, 0.1, kRate), 1, kRate);
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    ASSERT_NE(s, 0u);
    ASSERT_TRUE(StreamFree(s));
    // A new stream may take the freed slot; the old handle must still be refused.
    const HSTREAM again = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
    ASSERT_NE(again, 0u);
    // If the new stream reused the old value, the checks below would not test a stale handle.
    ASSERT_NE(again, s);
    float v = 0;
    // The freed handle, zero and two arbitrary values must all fail every call the same way.
    for (DWORD h : {s, 0u, 0x12345678u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(ChannelPlay(h, 1));
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
        EXPECT_FALSE(ChannelSetAttribute(h, ATTRIB_VOL, 0.5f));
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
        EXPECT_FALSE(ChannelGetAttribute(h, ATTRIB_VOL, &v));
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
        EXPECT_FALSE(ChannelStop(h));
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
        EXPECT_FALSE(StreamFree(h));
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
        // A failed length query returns all bits set.
        EXPECT_EQ(ChannelGetLength(h, POS_BYTE), static_cast<QWORD>(-1));
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    }
}

}  // namespace
}  // namespace audio::test
