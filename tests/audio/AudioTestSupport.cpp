/*
 * Writes small WAV files byte by byte (a 44-byte RIFF header, then the samples), builds sine and
 * constant test signals, measures RMS, and gives each test a temporary folder that is removed with
 * it. OfflineEngineTest resets the engine to offline mode with two devices and initialises device
 * 1 in SetUp. Render and PlayFile depend on that state, and TearDown shuts the engine down after
 * each test.
 */
#include "AudioTestSupport.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>

namespace audio::test {

namespace {
// Both helpers write the value's bytes in host order, which matches the little-endian fields WAV
// expects only on a little-endian host.
void Put16(std::ofstream& f, std::uint16_t v) {
    f.write(reinterpret_cast<const char*>(&v), 2);
}
void Put32(std::ofstream& f, std::uint32_t v) {
    f.write(reinterpret_cast<const char*>(&v), 4);
}
}  // namespace

void WriteWav(const std::string& path, const std::vector<float>& s, int channels, int rate, int bits) {
    std::ofstream f(path, std::ios::binary);
    // 8 bits gives 1 byte per sample, 16 gives 2 and 32 gives 4.
    const std::uint32_t bytesPerSample = bits / 8;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(s.size()) * bytesPerSample;
    f.write("RIFF", 4);
    // The RIFF size counts everything after these 8 bytes: "WAVE" (4), the fmt chunk with its
    // header (24) and the data header (8), so 36 plus the samples. For example, 100 stereo 16-bit
    // frames give 400 data bytes and 436 here.
    Put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    Put32(f, 16);
    // Format tag 3 marks IEEE float (the 32-bit case) and 1 marks integer PCM.
    Put16(f, bits == 32 ? 3 : 1);
    Put16(f, static_cast<std::uint16_t>(channels));
    Put32(f, static_cast<std::uint32_t>(rate));
    // The byte rate is, for example, 44100 × 2 channels × 2 bytes = 176400, and the block align on
    // the next line is 4.
    Put32(f, static_cast<std::uint32_t>(rate) * channels * bytesPerSample);
    Put16(f, static_cast<std::uint16_t>(channels * bytesPerSample));
    Put16(f, static_cast<std::uint16_t>(bits));
    f.write("data", 4);
    Put32(f, dataBytes);
    for (float x : s) {
        // Clamping first keeps the rounded value inside the 8- or 16-bit range.
        x = std::clamp(x, -1.0f, 1.0f);
        if (bits == 8) {
            // 8-bit WAV samples are unsigned with 128 as zero: -1 becomes 1, 0 becomes 128 and 1
            // becomes 255.
            const auto v = static_cast<std::uint8_t>(std::lround(x * 127.0f) + 128);
            f.write(reinterpret_cast<const char*>(&v), 1);
        } else if (bits == 16) {
            // The signed value's bits are passed on unchanged as uint16. For example, 0.5 rounds
            // to 16384, which Quantised16 reads back as exactly 0.5.
            Put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(x * 32767.0f))));
        } else {
            // Any bits value other than 8 or 16 lands here and writes 4-byte floats, while the
            // header still records `bits`.
            f.write(reinterpret_cast<const char*>(&x), 4);
        }
    }
}

std::vector<float> Sine(double hz, double seconds, int rate, int channels, double amplitude) {
    // The frame count is rounded, so 0.3 s at 44100 Hz gives 13230 frames. Each frame's value is
    // copied to every channel.
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * rate));
    std::vector<float> out(static_cast<std::size_t>(frames) * channels);
    for (std::int64_t i = 0; i < frames; ++i) {
        const float v = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = v;
    }
    return out;
}

// Repeats one frame `frames` times. An empty `perChannel` gives an empty vector.
std::vector<float> Constant(const std::vector<float>& perChannel, std::int64_t frames) {
    std::vector<float> out;
    out.reserve(perChannel.size() * frames);
    for (std::int64_t i = 0; i < frames; ++i)
        out.insert(out.end(), perChannel.begin(), perChannel.end());
    return out;
}

// With stride 2, only one channel of interleaved stereo is read. `samples` must reach index
// (count-1)·stride, and a count of 0 gives 0.
double Rms(const float* samples, std::size_t count, int stride) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i * stride]) * samples[i * stride];
    return count ? std::sqrt(sum / count) : 0.0;
}

TempFolder::TempFolder() {
    // Two draws from random_device make up the folder name.
    std::random_device rd;
    path_ =
        std::filesystem::temp_directory_path() / ("nv-audio-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// An ASSERT failing here ends the test before its body runs.
void OfflineEngineTest::SetUp() {
    EngineOptions o;
    o.offline = true;
    o.offlineDevices = {{"Offline Stereo", 2}, {"Offline 7.1", 8}};
    ResetEngine(o);
    ASSERT_TRUE(Init(1, kRate, DEVICE_LATENCY));
}

void OfflineEngineTest::TearDown() {
    ShutdownEngine();
}

std::vector<float> OfflineEngineTest::Render(std::int64_t frames, DWORD device) {
    DeviceInfo info;
    GetDeviceInfo(device, &info);
    // The buffer is sized by the device's own speaker count, so device 2 returns 8 interleaved
    // values per frame.
    const int speakers = CurrentEngine().GetDevice(static_cast<int>(device))->Speakers();
    std::vector<float> out(static_cast<std::size_t>(frames) * speakers);
    EXPECT_TRUE(OfflineAdvance(device, static_cast<DWORD>(frames), out.data()));
    return out;
}

// Failures are EXPECTs, so the test goes on and may get zero handles back.
std::pair<HSTREAM, HSTREAM> OfflineEngineTest::PlayFile(const std::string& path, DWORD createFlags,
                                                        int mixerChans, DWORD addFlags) {
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, createFlags);
    EXPECT_NE(s, 0u) << "error " << ErrorGetCode();
    const HSTREAM m = Mixer_StreamCreate(kRate, mixerChans, MIXER_END);
    EXPECT_NE(m, 0u);
    EXPECT_TRUE(Mixer_StreamAddChannel(m, s, addFlags));
    EXPECT_TRUE(ChannelPlay(m, 1));
    return {m, s};
}

}  // namespace audio::test
