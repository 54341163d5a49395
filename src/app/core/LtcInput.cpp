/*
 * Reads linear time code from one channel of an audio capture. Start opens the device, and Block
 * runs for each captured block on the capture's thread. Each decoded reading is queued to this
 * object's thread.
 */
#include "app/core/LtcInput.h"

#include <QMetaObject>

#include "audio/capture/AudioCapture.h"

namespace nv {

LtcInput::LtcInput(const QString& device, int channel, TimecodeRate showRate,
                   std::function<void(const TimecodeSync&)> reading)
    : device_(device), channel_(std::max(1, channel)), reading_(std::move(reading)), reader_(kSampleRate, showRate) {}

LtcInput::~LtcInput() {
    // The capture's thread ends before the reader and this object go.
    if (capture_) capture_->Stop();
}

bool LtcInput::Start(QString* why) {
    // At least two channels are requested, so channel 1 still opens a stereo capture.
    capture_ = audio::OpenAudioCapture(device_.toStdString(), kSampleRate, std::max(2, channel_),
                                       [this](const float* f, std::size_t n, int ch, std::int64_t at) { Block(f, n, ch, at); });
    std::string reason;
    if (!capture_->Start(&reason)) {
        if (why) *why = QString::fromStdString(reason);
        capture_.reset();
        return false;
    }
    return true;
}

void LtcInput::Block(const float* frames, std::size_t count, int channels, std::int64_t firstNs) {
    // A channel beyond the block's width falls back to its last one: channel 3 of 2-channel blocks
    // reads index 1.
    const int ch = std::min(channel_, channels) - 1;
    mono_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        mono_[i] = frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)];
    reader_.Feed(mono_.data(), count, firstNs, [this](const TimecodeSync& s) {
        QMetaObject::invokeMethod(this, [this, s] { if (reading_) reading_(s); }, Qt::QueuedConnection);
    });
}

}  // namespace nv
