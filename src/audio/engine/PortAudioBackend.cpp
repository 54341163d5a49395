#include "audio/engine/PortAudioBackend.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "audio/engine/Types.h"

namespace audio {

namespace {
bool gUp = false;

// PortAudio's ALSA probing prints a page of diagnostics to stderr; keep them out of the program's output.
class StderrSilencer {
  public:
    StderrSilencer() {
        std::fflush(stderr);
        saved_ = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~StderrSilencer() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }

  private:
    int saved_ = -1;
};
}  // namespace

bool PortAudioBackend::Initialize() {
    if (gUp) return true;
    StderrSilencer quiet;
    gUp = Pa_Initialize() == paNoError;
    return gUp;
}

void PortAudioBackend::Terminate() {
    if (!gUp) return;
    Pa_Terminate();
    gUp = false;
}

std::vector<PortAudioDevice> PortAudioBackend::Enumerate() {
    std::vector<PortAudioDevice> out;
    if (!gUp) return out;
    const PaDeviceIndex def = Pa_GetDefaultOutputDevice();
    const int n = Pa_GetDeviceCount();
    for (int i = 0; i < n; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxOutputChannels <= 0) continue;
        PortAudioDevice d;
        d.index = i;
        d.name = info->name ? info->name : "";
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        d.hostApi = api && api->name ? api->name : "";
        // Routing devices (default, pulse, pipewire) accept any channel count but are stereo outputs.
        d.speakers = info->maxOutputChannels <= 8 ? info->maxOutputChannels : 2;
        d.isDefault = i == def;
        if (d.isDefault)
            out.insert(out.begin(), d);
        else
            out.push_back(d);
    }
    return out;
}

namespace {
int Trampoline(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
               PaStreamCallbackFlags, void* self) {
    return PortAudioBackend::Dispatch(out, frames, self);
}
}  // namespace

int PortAudioBackend::Dispatch(void* output, unsigned long frames, void* self) {
    auto* b = static_cast<PortAudioBackend*>(self);
    b->render_(static_cast<float*>(output), static_cast<int>(frames));
    return paContinue;
}

int PortAudioBackend::Open(int rate, int channels, RenderFn render) {
    if (!gUp) return ERROR_DRIVER;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info) return ERROR_DEVICE;
    render_ = std::move(render);
    PaStreamParameters p{};
    p.device = index_;
    p.channelCount = channels;
    p.sampleFormat = paFloat32;
    p.suggestedLatency = info->defaultLowOutputLatency;
    double wanted = rate;
    if (Pa_IsFormatSupported(nullptr, &p, wanted) != paFormatIsSupported) wanted = info->defaultSampleRate;
    PaStream* s = nullptr;
    StderrSilencer quiet;
    const PaError e = Pa_OpenStream(&s, nullptr, &p, wanted, static_cast<unsigned long>(requestedPeriod_),
                                    paNoFlag, &Trampoline, this);
    if (e != paNoError) return ERROR_DEVICE;
    stream_ = s;
    rate_ = static_cast<int>(std::lround(wanted));
    period_ = requestedPeriod_;
    const PaStreamInfo* si = Pa_GetStreamInfo(s);
    latencyMs_ = si ? static_cast<int>(std::lround(si->outputLatency * 1000.0)) : 0;
    return ERROR_OK;
}

bool PortAudioBackend::Start() {
    if (!stream_) return false;
    if (Pa_IsStreamActive(static_cast<PaStream*>(stream_)) == 1) return true;
    return Pa_StartStream(static_cast<PaStream*>(stream_)) == paNoError;
}

void PortAudioBackend::Stop() {
    if (stream_ && Pa_IsStreamStopped(static_cast<PaStream*>(stream_)) == 0)
        Pa_StopStream(static_cast<PaStream*>(stream_));
}

void PortAudioBackend::Close() {
    if (!stream_) return;
    Stop();
    Pa_CloseStream(static_cast<PaStream*>(stream_));
    stream_ = nullptr;
}

}  // namespace audio
