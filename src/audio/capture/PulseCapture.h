#pragma once
// A PulseAudio record stream read on a thread of its own (the simple API's blocking reads).
//
// Threads: see AudioCapture.
#include <atomic>
#include <string>
#include <thread>

#include "audio/capture/AudioCapture.h"

struct pa_simple;

namespace audio {

class PulseCapture : public AudioCapture {
  public:
    PulseCapture(std::string source, int rate, int channels, Block block);
    ~PulseCapture() override;
    bool Start(std::string* why) override;
    void Stop() override;
    int Rate() const override { return rate_; }
    int Channels() const override { return channels_; }

  private:
    void Run();

    std::string source_;
    int rate_;
    int channels_;
    Block block_;
    pa_simple* stream_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace audio
