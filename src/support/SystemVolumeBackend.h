#pragma once
// What the system master volume needs from a sound system: the volume of the default output as a
// 0..1 fader position and its mute switch. PulseSinkVolume and AlsaMasterVolume implement it.
//
// Threads: an object is used from one thread at a time. Calls may block until the deadline they are
// given (and no longer); a sound system that does not answer by then counts as a failure.
#include <QString>
#include <chrono>
#include <optional>

namespace nv {

using SystemVolumeClock = std::chrono::steady_clock;

// The step at which opening a sound system's volume control stopped.
enum class SystemVolumeFailure {
    NoSoundSystem,    // nothing answers: no server, no mixer on that card
    NoDefaultOutput,  // it answers but has no default output / no such mixer control
    NoVolumeControl,  // the output exists but its volume cannot be read
};

struct SystemVolumeOpenError {
    SystemVolumeFailure step = SystemVolumeFailure::NoSoundSystem;
    QString detail;         // the sound system's own words, for the log
    bool noAnswer = false;  // something is there but did not answer in time
};

class SystemVolumeBackend {
  public:
    virtual ~SystemVolumeBackend() = default;

    // Fader position 0..1 of the default output: 0 silent, 1 the output's normal full level.
    // Levels above full (software boost) read as 1.
    virtual std::optional<double> Volume(SystemVolumeClock::time_point deadline) = 0;
    virtual bool SetVolume(double position, SystemVolumeClock::time_point deadline) = 0;
    virtual std::optional<bool> Muted(SystemVolumeClock::time_point deadline) = 0;
    virtual bool SetMuted(bool muted, SystemVolumeClock::time_point deadline) = 0;

    // False once the link to the sound system is lost (server gone, card unplugged, no answer in
    // time); the owner then opens a new one.
    virtual bool Connected() const = 0;

    // The sound system's words for the most recent failure, for the log.
    virtual QString LastDetail() const = 0;
};

}  // namespace nv
