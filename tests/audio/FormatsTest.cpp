// Every format a sound cue may name decodes, each format's creator accepts its own files and refuses the
// others, and the m4a chain (MP4, then AAC, then ALAC) finds the decoder that fits. The files are made with
// the ffmpeg program at test time.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AudioTestSupport.h"

namespace audio::test {
namespace {

using Creator = HSTREAM (*)(BOOL, const void*, QWORD, QWORD, DWORD);

class FormatsTest : public OfflineEngineTest {
  protected:
    void SetUp() override {
        OfflineEngineTest::SetUp();
        if (std::system("ffmpeg -version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "the ffmpeg program is not installed";
    }
    std::string Make(const std::string& name, const std::string& codec = "", int seconds = 1) {
        const std::string path = dir.File(name);
        const std::string cmd =
            "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=441:duration=" + std::to_string(seconds) +
            " -ac 2 " + (codec.empty() ? "" : "-c:a " + codec + " ") + "'" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return path;
    }
};

// Zero crossings per second of the left channel, a rough pitch.
double CrossingsPerSecond(const std::vector<float>& stereo, int rate) {
    int crossings = 0;
    for (std::size_t i = 2; i < stereo.size(); i += 2)
        if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++crossings;
    return crossings / (stereo.size() / 2.0 / rate);
}

TEST_F(FormatsTest, EachFormatDecodesThroughItsCreator) {
    struct Case {
        const char* name;
        const char* codec;
        Creator create;
    };
    const Case cases[] = {
        {"tone.wav", "", &StreamCreateFile},       {"tone.aif", "", &StreamCreateFile},
        {"tone.aiff", "", &StreamCreateFile},      {"tone.mp3", "", &StreamCreateFile},
        {"tone.ogg", "", &StreamCreateFile},       {"tone.flac", "", &FLAC_StreamCreateFile},
        {"tone.wma", "", &WMA_StreamCreateFile},   {"tone.ac3", "", &AC3_StreamCreateFile},
        {"aac.m4a", "aac", &MP4_StreamCreateFile}, {"alac.m4a", "alac", &ALAC_StreamCreateFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.name, c.codec);
        const HSTREAM s = c.create(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
        ASSERT_NE(s, 0u) << ErrorGetCode();
        EXPECT_NEAR(ChannelBytes2Seconds(s, ChannelGetLength(s, POS_BYTE)), 1.0, 0.06);
        std::vector<float> out(2 * kRate);
        const DWORD got = ChannelGetData(s, out.data(), static_cast<DWORD>(out.size() * 4));
        ASSERT_GT(got, 2u * 4 * 40000);
        out.resize(got / 4);
        // The middle of the file: no encoder delay or ramp.
        std::vector<float> middle(out.begin() + 2 * 8000, out.begin() + 2 * 38000);
        EXPECT_NEAR(CrossingsPerSecond(middle, kRate), 882, 10);
        // ffmpeg's sine is 1/8 full scale and its mono-to-stereo up-mix lowers each side by 3 dB.
        EXPECT_NEAR(Rms(middle.data(), middle.size() / 2, 2), 0.125 / 2, 0.006);
        StreamFree(s);
    }
}

TEST_F(FormatsTest, M4aCreatorsFallBackInTurn) {
    const std::string alac = Make("alac.m4a", "alac");
    const DWORD flags = STREAM_DECODE | SAMPLE_FLOAT;
    EXPECT_EQ(MP4_StreamCreateFile(0, alac.c_str(), 0, 0, flags), 0u);
    EXPECT_EQ(AAC_StreamCreateFile(0, alac.c_str(), 0, 0, flags), 0u);
    EXPECT_NE(ALAC_StreamCreateFile(0, alac.c_str(), 0, 0, flags), 0u);
    const std::string aac = Make("aac.m4a", "aac");
    EXPECT_NE(MP4_StreamCreateFile(0, aac.c_str(), 0, 0, flags), 0u);
    EXPECT_EQ(ALAC_StreamCreateFile(0, aac.c_str(), 0, 0, flags), 0u);
    EXPECT_EQ(ErrorGetCode(), ERROR_FORMAT);
    const std::string flac = Make("tone.flac");
    EXPECT_EQ(WMA_StreamCreateFile(0, flac.c_str(), 0, 0, flags), 0u);
    EXPECT_NE(StreamCreateFile(0, flac.c_str(), 0, 0, flags), 0u);  // the general creator takes anything
}

TEST_F(FormatsTest, DamagedCompressedFilesPlayWhatTheyHoldAndEnd) {
    struct Case {
        const char* name;
        bool truncate;  // cut at half its size
        bool scramble;  // overwrite a stretch in the middle with garbage
    };
    for (const Case& c :
         {Case{"cut.mp3", true, false}, Case{"cut.ogg", true, false}, Case{"cut.flac", true, false},
          Case{"noise.mp3", false, true}, Case{"noise.m4a", false, true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.name, "", 4);
        const auto size = std::filesystem::file_size(path);
        if (c.truncate) std::filesystem::resize_file(path, size / 2);
        if (c.scramble) {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(size / 2));
            for (int i = 0; i < 2000; ++i)
                f.put(static_cast<char>((i * 7919) & 0xFF));
        }
        const HSTREAM s =
            StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
        ASSERT_NE(s, 0u) << ErrorGetCode();
        bool ended = false;
        ASSERT_NE(
            ChannelSetSync(
                s, SYNC_END, 0, [](HSYNC, DWORD, DWORD, void* u) { *static_cast<bool*>(u) = true; }, &ended),
            0u);
        std::vector<float> out(2 * 4096);
        std::int64_t frames = 0;
        for (int i = 0; i < 200; ++i) {
            const DWORD got = ChannelGetData(s, out.data(), static_cast<DWORD>(out.size() * 4));
            if (got == static_cast<DWORD>(-1) || got == 0) break;
            frames += got / 8;
        }
        ProcessEvents();
        EXPECT_TRUE(ended);
        EXPECT_GT(frames, kRate);
        EXPECT_LT(frames, 5 * kRate);
    }
}

TEST_F(FormatsTest, SeekInACompressedFileLandsOnTheRightTime) {
    const std::string path = Make("tone.mp3");
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    ASSERT_NE(s, 0u);
    // Read the whole file once, then seek and compare with what was read at the same frames.
    std::vector<float> all(2 * kRate);
    const DWORD got = ChannelGetData(s, all.data(), static_cast<DWORD>(all.size() * 4));
    ASSERT_GT(got, 2u * 4 * 40000);
    for (std::int64_t frame : {10000, 30001}) {
        ASSERT_TRUE(ChannelSetPosition(s, static_cast<QWORD>(frame) * 8, POS_BYTE));
        std::vector<float> part(2 * 256);
        ASSERT_EQ(ChannelGetData(s, part.data(), static_cast<DWORD>(part.size() * 4)), part.size() * 4);
        double diff = 0;
        for (std::size_t i = 0; i < part.size(); ++i)
            diff = std::max<double>(diff, std::fabs(part[i] - all[2 * frame + i]));
        EXPECT_LT(diff, 0.02) << frame;
    }
}

TEST_F(FormatsTest, ExactLengthsAreRememberedUntilTheFileChanges) {
    const auto lengthOf = [](const std::string& path) {
        const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
        EXPECT_NE(s, 0u);
        const QWORD bytes = ChannelGetLength(s, POS_BYTE);
        StreamFree(s);
        return bytes;
    };
    const std::string path = Make("again.mp3", "", 2);
    const QWORD first = lengthOf(path);
    EXPECT_EQ(lengthOf(path), first);  // counted once, remembered
    // The same name with other content (another length): counted anew, not taken from before.
    Make("again.mp3", "", 1);
    const QWORD second = lengthOf(path);
    EXPECT_LT(second, first * 3 / 4);
    EXPECT_GT(second, first / 4);
}

}  // namespace
}  // namespace audio::test
