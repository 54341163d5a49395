#include "show/LevelMeterFeed.h"

#include <algorithm>

#include "audio/engine/Audio.h"

namespace nv {

LevelMeterFeed::LevelMeterFeed() {
    timer_.setInterval(kIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { vuTimer1Timer(); });
}

void LevelMeterFeed::Start(audio::DWORD mixer) {
    Start([mixer] { return mixer; });
}

void LevelMeterFeed::Start(std::function<audio::DWORD()> currentMixer) {
    mixer_ = std::move(currentMixer);
    timer_.start();
}

void LevelMeterFeed::Stop() {
    timer_.stop();
    Show(0, 0);
}

int LevelMeterFeed::MeterValue(audio::DWORD level) {
    return static_cast<int>(std::min<audio::DWORD>(level / kLevelPerStep, 99));
}

void LevelMeterFeed::vuTimer1Timer() {
    const audio::DWORD mixer = mixer_ ? mixer_() : 0;
    // A mixer whose source is briefly short of decoded audio still counts as playing.
    const audio::DWORD state = mixer ? audio::ChannelIsActive(mixer) : audio::ACTIVE_STOPPED;
    if (state != audio::ACTIVE_PLAYING && state != audio::ACTIVE_STALLED) {
        Stop();
        return;
    }
    const audio::DWORD level = audio::ChannelGetLevel(mixer);
    // A handle freed between the two calls reads as a failure, not as a full-scale level.
    if (level == static_cast<audio::DWORD>(-1)) {
        Show(0, 0);
        return;
    }
    Show(MeterValue(level & 0xFFFF), MeterValue(level >> 16));
}

void LevelMeterFeed::Show(int left, int right) {
    if (left == left_ && right == right_) return;
    left_ = left;
    right_ = right;
    if (onLevels) onLevels(left_, right_);
}

}  // namespace nv
