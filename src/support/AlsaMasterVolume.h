#pragma once
// The volume and mute switch of one ALSA mixer control ("Master" of the "default" card), for
// machines where no PulseAudio or PipeWire server runs.
//
// Positions follow the mixer's dB scale the way ALSA's own mixer shows them: controls with a wide
// dB range use a cubic curve (as the desktop sound servers do), narrow or unscaled ones stay linear.
//
// Threads: one thread at a time. Mixer calls are local and do not wait for anything; the deadlines
// are not needed here.
#include <memory>

#include "support/SystemVolumeBackend.h"

struct _snd_mixer;
struct _snd_mixer_elem;

namespace nv {

class AlsaMasterVolume : public SystemVolumeBackend {
  public:
    // Opens `card`'s mixer and finds the playback control `control`. Returns null and fills
    // `error` when that fails.
    static std::unique_ptr<AlsaMasterVolume> Open(const QString& card, const QString& control,
                                                  SystemVolumeOpenError* error);
    ~AlsaMasterVolume() override;
    AlsaMasterVolume(const AlsaMasterVolume&) = delete;
    AlsaMasterVolume& operator=(const AlsaMasterVolume&) = delete;

    std::optional<double> Volume(SystemVolumeClock::time_point deadline) override;
    bool SetVolume(double position, SystemVolumeClock::time_point deadline) override;
    std::optional<bool> Muted(SystemVolumeClock::time_point deadline) override;
    bool SetMuted(bool muted, SystemVolumeClock::time_point deadline) override;
    bool Connected() const override { return connected_; }
    QString LastDetail() const override { return detail_; }

  private:
    AlsaMasterVolume() = default;
    // Takes in the changes others made since the last call; false when the card is gone.
    bool Refresh();
    std::optional<double> ChannelPosition(int channel) const;
    bool SetChannelPosition(int channel, double position);
    bool Fail(const QString& what, int code);

    _snd_mixer* mixer_ = nullptr;
    _snd_mixer_elem* element_ = nullptr;
    bool connected_ = false;
    QString detail_;
};

}  // namespace nv
