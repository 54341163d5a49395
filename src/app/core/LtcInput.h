#pragma once
// Linear time code from an audio input: the capture (AudioCapture.h, device from the setting
// `LtcInput`) hands blocks to its thread, where the chosen channel is decoded (LtcReader); each
// reading crosses to the main thread queued, with the time it was heard.
//
// Threads: constructed, started and destroyed on the main thread; `reading` runs there.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "timecode/LtcReader.h"

namespace audio {
class AudioCapture;
}

namespace nv {

class LtcInput : public QObject {
  public:
    static constexpr int kSampleRate = 48000;

    // `device` as AudioCapture reads it; `channel` counts from 1.
    LtcInput(const QString& device, int channel, TimecodeRate showRate,
             std::function<void(const TimecodeSync&)> reading);
    ~LtcInput() override;

    bool Start(QString* why);

  private:
    void Block(const float* frames, std::size_t count, int channels, std::int64_t firstNs);

    QString device_;
    int channel_;
    std::function<void(const TimecodeSync&)> reading_;
    LtcReader reader_;
    std::vector<float> mono_;
    std::unique_ptr<audio::AudioCapture> capture_;
};

}  // namespace nv
