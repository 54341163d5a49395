#pragma once
// The machine's master volume: the level and mute switch of the default output, which the main
// window's master fader drives and reads back whenever the window is activated.
//
// It speaks to the PulseAudio / PipeWire server's default sink and, when no server answers, to the
// ALSA mixer control "Master" of the "default" card. Positions are fader positions as the desktop's
// sound settings show them (0..1, or 0..100 %).
//
// Nothing here throws. A failing call returns false or no value and leaves its message in
// LastError(). A machine without a usable volume control must not nag the operator on every window
// activation or fader move, so TakeErrorToReport() hands out the message of a failure once; it is
// armed again only after a call has worked. While no sound system is reachable, calls fail at once
// with "Volume control not initialized", and every few seconds one call tries to open it again, so a
// sound server that starts (or restarts) later is picked up.
//
// Threads: main thread only (one thread at a time). No call blocks for longer than about the
// server wait given in the options, even when a server hangs.
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "support/SystemVolumeBackend.h"

namespace nv {

struct SystemVolumeOptions {
    QString pulseServer;  // empty: the session's server (PULSE_SERVER, else the user's runtime folder)
    QString alsaCard = QStringLiteral("default");
    QString alsaControl = QStringLiteral("Master");
    std::chrono::milliseconds serverWait{500};      // longest a call waits for a server
    std::chrono::milliseconds retryInterval{5000};  // shortest time between attempts to open again
};

struct VolumeStepInfo {
    int step = 0;
    int stepCount = 0;
};

class SystemVolume {
  public:
    enum class Backend { None, PulseAudio, Alsa };

    // The number of equal steps VolumeUp and VolumeDown walk between silence and full level.
    static constexpr int kSteps = 50;

    // Opens the volume control at once; a failure is kept for TakeErrorToReport().
    explicit SystemVolume(SystemVolumeOptions options = {});
    ~SystemVolume();
    SystemVolume(const SystemVolume&) = delete;
    SystemVolume& operator=(const SystemVolume&) = delete;

    bool IsInitialized() const { return backend_ != nullptr; }
    Backend ActiveBackend() const { return kind_; }
    // Closes and opens the volume control again (for example after the operator changed outputs).
    bool Reinitialize();

    std::optional<float> GetMasterVolume();
    // Clamped to 0..1.
    bool SetMasterVolume(float value);
    // round(volume × 100), halves to even.
    std::optional<int> GetMasterVolumePercent();
    // Clamped to 0..100.
    bool SetMasterVolumePercent(int value);
    std::optional<bool> GetMute();
    bool SetMute(bool value);
    bool VolumeUp();
    bool VolumeDown();
    std::optional<VolumeStepInfo> GetVolumeStepInfo();

    // The message of the most recent call that failed; empty after a call that worked.
    QString LastError() const { return lastError_; }
    // The message of the failure the operator has not been told about yet, once; then nothing until a
    // call has worked again.
    std::optional<QString> TakeErrorToReport();

  private:
    SystemVolumeClock::time_point Deadline() const;
    // Opens the first sound system that answers; on failure `message` and `detail` say why.
    bool Initialize(SystemVolumeClock::time_point deadline, QString* message, QString* detail);
    void Finalize();
    // Makes sure a volume control is open; false (with the message kept) when it is not.
    bool Ready(SystemVolumeClock::time_point deadline);
    // Runs `call` on the open control; when the link was lost on the way, opens it again and runs
    // `call` once more.
    template <typename Call>
    auto Run(const QString& failure, Call call)
        -> decltype(call(std::declval<SystemVolumeBackend&>(), SystemVolumeClock::time_point{}));
    void Failed(const QString& message, const QString& detail);
    void Succeeded();
    bool StepBy(int direction, const QString& failure);

    SystemVolumeOptions options_;
    std::unique_ptr<SystemVolumeBackend> backend_;
    Backend kind_ = Backend::None;
    SystemVolumeClock::time_point lastAttempt_{};
    QString lastError_;
    std::optional<QString> toReport_;
    bool reported_ = false;  // the operator knows about the failure going on
};

}  // namespace nv
