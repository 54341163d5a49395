#pragma once
// A sound card through PortAudio (ALSA, JACK; PulseAudio and PipeWire through ALSA's "default" and
// "pulse" devices). The device callback is PortAudio's callback: it only runs the device's mix.
#include <string>
#include <vector>

#include "audio/engine/Backend.h"

namespace audio {

struct PortAudioDevice {
    int index = -1;  // PortAudio device index
    std::string name;
    std::string hostApi;
    int speakers = 2;
    bool isDefault = false;
};

class PortAudioBackend : public Backend {
  public:
    // Brings PortAudio up once per process (idempotent); false when it cannot start.
    static bool Initialize();
    static void Terminate();
    // Output devices, the system default first.
    static std::vector<PortAudioDevice> Enumerate();

    PortAudioBackend(int paIndex, int periodFrames) : index_(paIndex), requestedPeriod_(periodFrames) {}
    ~PortAudioBackend() override { Close(); }

    int Open(int rate, int channels, RenderFn render) override;
    bool Start() override;
    void Stop() override;
    void Close() override;
    bool Threaded() const override { return true; }
    int PeriodFrames() const override { return period_; }
    int LatencyMs() const override { return latencyMs_; }
    int Rate() const override { return rate_; }

  private:
  public:
    // PortAudio's callback lands here: runs the device's mix.
    static int Dispatch(void* output, unsigned long frames, void* self);

  private:
    int index_;
    int requestedPeriod_;
    int period_ = 256;
    int latencyMs_ = 0;
    int rate_ = 44100;
    void* stream_ = nullptr;
    RenderFn render_;
};

}  // namespace audio
