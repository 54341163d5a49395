/*
 * Drives the default output's level and mute through one backend. Initialize opens the PulseAudio
 * sink first, and the ALSA mixer only when no server answered at all. Every public call goes
 * through Run, which makes sure a backend is open (Ready, at most one attempt per retry interval)
 * and runs the call under one deadline. Run reopens once when the backend reports its link gone.
 * Failed and Succeeded share lastError_, toReport_ and reported_, so a run of failures is logged
 * and queued for TakeErrorToReport only once.
 */
#include "support/SystemVolume.h"

#include <algorithm>
#include <cmath>

#include "support/AlsaMasterVolume.h"
#include "support/Log.h"
#include "support/PulseSinkVolume.h"

namespace nv {

namespace {

const QString kNotInitialized = QStringLiteral("Volume control not initialized");

// Maps the step where opening stopped to the sentence for the operator; the backend's own words go
// to the log as detail instead.
QString InitFailure(SystemVolumeFailure step) {
    QString message;
    switch (step) {
        case SystemVolumeFailure::NoSoundSystem:
            message = QStringLiteral("no sound server (PulseAudio or PipeWire) and no ALSA mixer was found");
            break;
        case SystemVolumeFailure::NoDefaultOutput:
            message = QStringLiteral("the sound server has no default output");
            break;
        case SystemVolumeFailure::NoVolumeControl:
            message = QStringLiteral("the default output has no volume control");
            break;
    }
    return QStringLiteral("The master volume fader cannot set the machine's volume: ") + message + QLatin1Char('.');
}

}  // namespace

// Opening in the constructor means a failure is already waiting in toReport_ before the first
// fader move.
SystemVolume::SystemVolume(SystemVolumeOptions options) : options_(std::move(options)) {
    Reinitialize();
}

SystemVolume::~SystemVolume() = default;

// Each public call takes one deadline and passes it to every step, including a reopen inside Run,
// so the call stays within about serverWait.
SystemVolumeClock::time_point SystemVolume::Deadline() const {
    return SystemVolumeClock::now() + options_.serverWait;
}

bool SystemVolume::Reinitialize() {
    Finalize();
    QString message, detail;
    if (!Initialize(Deadline(), &message, &detail)) {
        Failed(message, detail);
        return false;
    }
    Succeeded();
    return true;
}

void SystemVolume::Finalize() {
    backend_.reset();
    kind_ = Backend::None;
}

bool SystemVolume::Initialize(SystemVolumeClock::time_point deadline, QString* message, QString* detail) {
    // Stamped on every attempt, including the reopen in Run, so Ready's retry interval counts from
    // the latest one.
    lastAttempt_ = SystemVolumeClock::now();
    SystemVolumeOpenError error;
    if (auto pulse = PulseSinkVolume::Open(options_.pulseServer, deadline, &error)) {
        backend_ = std::move(pulse);
        kind_ = Backend::PulseAudio;
        return true;
    }
    // ALSA only stands in when no sound server is there at all. A server that answers without a
    // default output, or one that hangs, is the machine's sound system; its ALSA "default" card would
    // lead back to it anyway.
    if (error.step == SystemVolumeFailure::NoSoundSystem && !error.noAnswer) {
        // The same error object goes to the ALSA open, so the server's detail is saved here and
        // joined with ALSA's when both fail.
        const QString pulseDetail = error.detail;
        if (auto alsa = AlsaMasterVolume::Open(options_.alsaCard, options_.alsaControl, &error)) {
            backend_ = std::move(alsa);
            kind_ = Backend::Alsa;
            return true;
        }
        error.detail = pulseDetail + QStringLiteral("; ") + error.detail;
    }
    *message = InitFailure(error.step);
    *detail = error.detail;
    return false;
}

bool SystemVolume::Ready(SystemVolumeClock::time_point deadline) {
    if (backend_) return true;
    QString message, detail;
    // With the default 5000 ms, a call 2 s after a failed attempt fails at once, and the first
    // call from 5 s on tries again. A failed retry still reports kNotInitialized.
    if (SystemVolumeClock::now() - lastAttempt_ >= options_.retryInterval &&
        Initialize(deadline, &message, &detail))
        return true;
    Failed(kNotInitialized, detail);
    return false;
}

template <typename Call>
auto SystemVolume::Run(const QString& failure, Call call)
    -> decltype(call(std::declval<SystemVolumeBackend&>(), SystemVolumeClock::time_point{})) {
    const auto deadline = Deadline();
    if (!Ready(deadline)) return {};
    auto result = call(*backend_, deadline);
    QString detail = backend_->LastDetail();
    // Only a lost link triggers the reopen; a call refused while the link stays up fails without a
    // retry.
    if (!result && !backend_->Connected()) {
        // A restarted sound server or a replugged card: one fresh attempt within the same wait.
        Finalize();
        QString message, reopenDetail;
        if (Initialize(deadline, &message, &reopenDetail)) {
            result = call(*backend_, deadline);
            detail = backend_->LastDetail();
        } else {
            detail += QStringLiteral("; ") + reopenDetail;
        }
    }
    if (!result) {
        Failed(failure, detail);
        return result;
    }
    Succeeded();
    return result;
}

void SystemVolume::Failed(const QString& message, const QString& detail) {
    lastError_ = message;
    // lastError_ follows every failure, but only the first of a run is logged and queued; later
    // ones stay quiet until Succeeded clears both flags.
    if (reported_ || toReport_) return;
    toReport_ = message;
    LogIfEnabled(QStringLiteral("Master volume: ") + message +
                 (detail.isEmpty() ? QString() : QStringLiteral(" - ") + detail));
}

void SystemVolume::Succeeded() {
    lastError_.clear();
    toReport_.reset();
    reported_ = false;
}

std::optional<QString> SystemVolume::TakeErrorToReport() {
    if (!toReport_) return std::nullopt;
    // Marking it reported keeps further failures from queueing a new message until a call works
    // again.
    reported_ = true;
    return std::exchange(toReport_, std::nullopt);
}

std::optional<float> SystemVolume::GetMasterVolume() {
    const auto volume = Run(QStringLiteral("Failed to get master volume level"),
                            [](SystemVolumeBackend& b, auto deadline) { return b.Volume(deadline); });
    if (!volume) return std::nullopt;
    return static_cast<float>(*volume);
}

bool SystemVolume::SetMasterVolume(float value) {
    const QString failure = QStringLiteral("Failed to set master volume level");
    // std::clamp would let NaN through, since every comparison with it is false.
    if (std::isnan(value)) {
        Failed(failure, QStringLiteral("not a number"));
        return false;
    }
    const double position = std::clamp(value, 0.0f, 1.0f);
    return Run(failure,
               [position](SystemVolumeBackend& b, auto deadline) { return b.SetVolume(position, deadline); });
}

std::optional<int> SystemVolume::GetMasterVolumePercent() {
    const std::optional<float> volume = GetMasterVolume();
    if (!volume) return std::nullopt;
    // nearbyint follows the default rounding mode: halves go to the even neighbour.
    return static_cast<int>(std::nearbyint(static_cast<double>(*volume) * 100.0));
}

bool SystemVolume::SetMasterVolumePercent(int value) {
    return SetMasterVolume(static_cast<float>(std::clamp(value, 0, 100)) / 100.0f);
}

std::optional<bool> SystemVolume::GetMute() {
    return Run(QStringLiteral("Failed to get mute status"),
               [](SystemVolumeBackend& b, auto deadline) { return b.Muted(deadline); });
}

bool SystemVolume::SetMute(bool value) {
    return Run(QStringLiteral("Failed to set mute status"),
               [value](SystemVolumeBackend& b, auto deadline) { return b.SetMuted(value, deadline); });
}

bool SystemVolume::StepBy(int direction, const QString& failure) {
    // The read and the write happen inside one Run call, so a lost link reopens and repeats both
    // against the fresh backend.
    return Run(failure, [direction](SystemVolumeBackend& b, auto deadline) {
        const std::optional<double> volume = b.Volume(deadline);
        if (!volume) return false;
        // Snaps to the nearest grid step before moving. For example, 0.505 gives step 25, and up
        // gives 26, which is position 0.52. At step 50, up stays at 50.
        const long step =
            std::clamp(std::lround(*volume * kSteps) + direction, 0L, static_cast<long>(kSteps));
        return b.SetVolume(static_cast<double>(step) / kSteps, deadline);
    });
}

bool SystemVolume::VolumeUp() {
    return StepBy(1, QStringLiteral("Failed to step volume up"));
}

bool SystemVolume::VolumeDown() {
    return StepBy(-1, QStringLiteral("Failed to step volume down"));
}

std::optional<VolumeStepInfo> SystemVolume::GetVolumeStepInfo() {
    const auto volume = Run(QStringLiteral("Failed to get volume step info"),
                            [](SystemVolumeBackend& b, auto deadline) { return b.Volume(deadline); });
    if (!volume) return std::nullopt;
    // stepCount counts the positions 0..kSteps, which is 51.
    return VolumeStepInfo{static_cast<int>(std::lround(*volume * kSteps)), kSteps + 1};
}

}  // namespace nv
