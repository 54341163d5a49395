#pragma once
// Helpers for the engine tests: WAV files written on the spot, an offline engine per test, and reading
// a device's mixed output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"

namespace audio::test {

// Interleaved samples in -1..1, written as 8-bit, 16-bit or 32-bit float PCM.
void WriteWav(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
              int bits = 16);
std::vector<float> Sine(double hz, double seconds, int rate, int channels = 1, double amplitude = 0.5);
// Each channel holds its own constant value for the whole length.
std::vector<float> Constant(const std::vector<float>& perChannel, std::int64_t frames);
// The value a 16-bit file gives back for x.
inline float Quantised16(float x) {
    return static_cast<float>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f)) / 32768.0f;
}
double Rms(const float* samples, std::size_t count, int stride = 1);

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// An offline engine with device 1 (stereo) and device 2 (8 speakers), device 1 initialised at 44.1 kHz
// and current.
class OfflineEngineTest : public ::testing::Test {
  protected:
    static constexpr int kRate = 44100;
    void SetUp() override;
    void TearDown() override;
    // Renders frames of device `device` and returns them (frames x speakers).
    std::vector<float> Render(std::int64_t frames, DWORD device = 1);
    // A stereo (or given) mixer with one file stream added, played. Returns {mixer, stream}.
    std::pair<HSTREAM, HSTREAM> PlayFile(const std::string& path,
                                         DWORD createFlags = STREAM_DECODE | SAMPLE_FLOAT, int mixerChans = 2,
                                         DWORD addFlags = MIXER_CHAN_MATRIX);
    TempFolder dir;
};

}  // namespace audio::test
