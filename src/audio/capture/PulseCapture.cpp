#include "audio/capture/PulseCapture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <vector>

namespace audio {
namespace {
// About 10 ms per read: a time code frame is 33 to 42 ms, so a reading is never held back long.
constexpr int kBlockMs = 10;
}  // namespace

std::int64_t CaptureNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PulseCapture::PulseCapture(std::string source, int rate, int channels, Block block)
    : source_(std::move(source)), rate_(rate), channels_(channels), block_(std::move(block)) {}

PulseCapture::~PulseCapture() {
    Stop();
}

bool PulseCapture::Start(std::string* why) {
    Stop();
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32LE;
    sampleFormat.rate = static_cast<std::uint32_t>(rate_);
    sampleFormat.channels = static_cast<std::uint8_t>(channels_);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(rate_ * channels_ * sizeof(float) * kBlockMs / 1000);
    int error = 0;
    stream_ = pa_simple_new(nullptr, "Norvane", PA_STREAM_RECORD, source_.empty() ? nullptr : source_.c_str(),
                            "time code in", &sampleFormat, nullptr, &attr, &error);
    if (!stream_) {
        if (why) *why = std::string("PulseAudio: ") + pa_strerror(error);
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void PulseCapture::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (stream_) {
        pa_simple_free(stream_);
        stream_ = nullptr;
    }
}

void PulseCapture::Run() {
    const std::size_t frames = static_cast<std::size_t>(rate_) * kBlockMs / 1000;
    std::vector<float> buffer(frames * static_cast<std::size_t>(channels_));
    while (!stop_) {
        int error = 0;
        if (pa_simple_read(stream_, buffer.data(), buffer.size() * sizeof(float), &error) < 0) {
            // The server went away: wait and let the owner notice that nothing comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        const std::int64_t now = CaptureNowNs();
        // The last frame read entered the source `latency` ago (what still sits in the server
        // counts too); the first one a block earlier.
        const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
        const std::int64_t first =
            now - static_cast<std::int64_t>(latency) * 1000 - static_cast<std::int64_t>(frames) * 1000000000 / rate_;
        if (block_) block_(buffer.data(), frames, channels_, first);
    }
}

}  // namespace audio
