#pragma once
// Linear time code as a stream the engine plays like any sound: a generator that libltc fills with
// the code of a start time onwards, frame after frame, at the device's rate. Its position is the
// code's: sample s lies s / rate seconds after the start time, so seeking locates the code
// sample-exactly and a cue's start time offsets it. Mono, at -6 dBFS; ends at midnight.
//
// A cue asks for it by its file text: "LTC hh:mm:ss:ff [rate]" (rate 24, 25, 29.97df, 30;
// default 25; ";" before the frames means 29.97 drop frame).
//
// Threads: see Decoder.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine/Decoder.h"

struct LTCEncoder;

namespace audio {

struct LtcStart {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    int fps = 25;            // nominal: 24, 25, 30
    bool dropFrame = false;  // 29.97 drop frame (fps 30)
};

// Reads a cue's file text; nothing when it is no LTC text or its time does not exist at its rate.
std::optional<LtcStart> ParseLtcText(const std::string& text);
bool IsLtcText(const std::string& text);

class LtcGenerator : public Decoder {
  public:
    static constexpr double kLevelDbfs = -6.0;

    static std::unique_ptr<LtcGenerator> Open(const LtcStart& start, int rate);
    ~LtcGenerator() override;

    int Channels() const override { return 1; }
    int Rate() const override { return rate_; }
    std::int64_t LengthFrames() const override { return length_; }
    int SourceBits() const override { return 0; }
    bool Seek(std::int64_t frame) override;
    std::int64_t Read(float* out, std::int64_t frames) override;

    // Real frames per second (30000/1001 at drop frame).
    double Fps() const { return fps_; }

  private:
    LtcGenerator() = default;
    void Encode(std::int64_t codeFrame);
    std::int64_t SampleOfCodeFrame(std::int64_t k) const;

    LTCEncoder* encoder_ = nullptr;
    LtcStart start_;
    int rate_ = 48000;
    double fps_ = 25;
    std::int64_t startLabel_ = 0;   // frame count of the start time
    std::int64_t codeFrames_ = 0;   // code frames until midnight
    std::int64_t length_ = 0;       // samples until midnight
    std::int64_t next_ = 0;         // code frame (from the start) encoded next
    std::int64_t position_ = 0;     // sample read next
    std::vector<float> frame_;      // samples of the code frame being read
    std::size_t framePos_ = 0;
};

}  // namespace audio
