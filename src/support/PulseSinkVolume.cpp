/*
 * Reads and sets the volume and mute of the default PulseAudio sink through a private main loop
 * run on the calling thread, every wait bounded by a caller's deadline. Open connects and reads
 * the default sink once, and returns an object only when that sink reports a valid volume;
 * otherwise it fills the error with a failure kind, the detail text and whether time ran out. Each
 * request goes through Finish, which turns the loop until the operation ends, the context ends or
 * the deadline passes. Fail records the detail and clears connected_ when the context has ended,
 * after which requests fail at once.
 */
#include "support/PulseSinkVolume.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>

namespace nv {

namespace {

// The server's name for whichever sink is default when the request arrives.
constexpr const char* kDefaultSink = "@DEFAULT_SINK@";

// A failed or terminated context never becomes ready again, so a wait can stop at once instead of
// running to the deadline.
bool Ended(pa_context* context) {
    const pa_context_state_t state = pa_context_get_state(context);
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

// userdata is an int on the caller's stack; Finish cancels a late operation so this never writes
// there after the caller has returned.
void OnSuccess(pa_context*, int success, void* userdata) {
    *static_cast<int*>(userdata) = success;
}

}  // namespace

struct PulseSinkVolume::SinkState {
    bool found = false;
    std::string name;
    pa_cvolume volume{};
    bool muted = false;
};

PulseSinkVolume::PulseSinkVolume() = default;

// The context was made on the loop's API, so it is disconnected and released before the loop is
// freed.
PulseSinkVolume::~PulseSinkVolume() {
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
}

std::unique_ptr<PulseSinkVolume> PulseSinkVolume::Open(const QString& server,
                                                       SystemVolumeClock::time_point deadline,
                                                       SystemVolumeOpenError* error) {
    std::unique_ptr<PulseSinkVolume> pulse(new PulseSinkVolume());
    if (!pulse->Connect(server, deadline)) {
        *error = {SystemVolumeFailure::NoSoundSystem, pulse->detail_, pulse->timedOut_};
        return nullptr;
    }
    SinkState sink;
    if (!pulse->ReadDefaultSink(&sink, deadline)) {
        *error = {SystemVolumeFailure::NoDefaultOutput, pulse->detail_, pulse->timedOut_};
        return nullptr;
    }
    if (!pa_cvolume_valid(&sink.volume)) {
        *error = {SystemVolumeFailure::NoVolumeControl,
                  QStringLiteral("default sink %1 has no volume").arg(QString::fromStdString(sink.name))};
        return nullptr;
    }
    return pulse;
}

bool PulseSinkVolume::Connect(const QString& server, SystemVolumeClock::time_point deadline) {
    loop_ = pa_mainloop_new();
    if (!loop_) {
        Fail(QStringLiteral("cannot create a main loop"));
        return false;
    }
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Norvane");
    if (!context_) {
        Fail(QStringLiteral("cannot create a context"));
        return false;
    }
    // Never start a server of our own: the volume that matters is the one of the running session.
    const QByteArray serverName = server.toLocal8Bit();
    if (pa_context_connect(context_, serverName.isEmpty() ? nullptr : serverName.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Fail(QStringLiteral("connection failed"));
        return false;
    }
    // Each pass turns the loop once; the state changes only inside those turns.
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
        if (Ended(context_) || !Iterate(deadline)) {
            // An ended context means a refused connection; a live one means the deadline ran out
            // first.
            timedOut_ = !Ended(context_);
            Fail(timedOut_ ? QStringLiteral("no answer in time") : QStringLiteral("connection failed"));
            return false;
        }
    }
    connected_ = true;
    return true;
}

bool PulseSinkVolume::Iterate(SystemVolumeClock::time_point deadline) {
    const auto now = SystemVolumeClock::now();
    if (now >= deadline) return false;
    // A deadline 2.5 s away gives 2,500,000 µs; the cap keeps it within an int, and under 1 µs
    // left truncates to 0, which the minimum of 1 turns into a short wait.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    const int timeout = static_cast<int>(std::min<long long>(left, 60'000'000));
    return pa_mainloop_prepare(loop_, std::max(timeout, 1)) >= 0 && pa_mainloop_poll(loop_) >= 0 &&
           pa_mainloop_dispatch(loop_) >= 0;
}

bool PulseSinkVolume::Finish(pa_operation* op, SystemVolumeClock::time_point deadline) {
    if (!op) {
        Fail(QStringLiteral("request refused"));
        return false;
    }
    bool done = true;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (Ended(context_) || !Iterate(deadline)) {
            done = false;
            break;
        }
    }
    if (!done) {
        // The callback's data lives on the caller's stack: it must never run after we return.
        pa_operation_cancel(op);
        timedOut_ = !Ended(context_);
        Fail(timedOut_ ? QStringLiteral("no answer in time") : QStringLiteral("connection lost"));
        connected_ = false;
    }
    pa_operation_unref(op);
    return done;
}

void PulseSinkVolume::Fail(const QString& what) {
    detail_ = QStringLiteral("PulseAudio: ") + what;
    if (context_ && pa_context_errno(context_) != PA_OK) {
        detail_ += QStringLiteral(" (") + QString::fromUtf8(pa_strerror(pa_context_errno(context_))) +
                   QLatin1Char(')');
    }
    if (context_ && Ended(context_)) connected_ = false;
}

bool PulseSinkVolume::ReadDefaultSink(SinkState* sink, SystemVolumeClock::time_point deadline) {
    if (!connected_) return false;
    // PulseAudio calls this once with the sink and again with eol set; a call with eol set or no
    // info is ignored, so an error leaves found false.
    auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        if (eol != 0 || !info) return;
        auto* state = static_cast<SinkState*>(userdata);
        state->found = true;
        state->name = info->name;
        state->volume = info->volume;
        state->muted = info->mute != 0;
    };
    if (!Finish(pa_context_get_sink_info_by_name(context_, kDefaultSink, onSink, sink), deadline))
        return false;
    // The request finished without ever delivering a sink.
    if (!sink->found) {
        Fail(QStringLiteral("no default sink"));
        return false;
    }
    return true;
}

std::optional<double> PulseSinkVolume::Volume(SystemVolumeClock::time_point deadline) {
    SinkState sink;
    if (!ReadDefaultSink(&sink, deadline) || !pa_cvolume_valid(&sink.volume)) return std::nullopt;
    // The loudest channel, as the desktop's sound settings show it; a balance stays out of the figure.
    const double position = static_cast<double>(pa_cvolume_max(&sink.volume)) / PA_VOLUME_NORM;
    return std::min(position, 1.0);
}

bool PulseSinkVolume::SetVolume(double position, SystemVolumeClock::time_point deadline) {
    SinkState sink;
    if (!ReadDefaultSink(&sink, deadline) || !pa_cvolume_valid(&sink.volume)) return false;
    // Position 0.5 gives 32768 of PA_VOLUME_NORM's 65536; positions outside 0 to 1 are clamped
    // first.
    const auto level = static_cast<pa_volume_t>(std::lround(std::clamp(position, 0.0, 1.0) * PA_VOLUME_NORM));
    // Scaling keeps the balance between the channels that the operator may have set elsewhere.
    pa_cvolume volume = sink.volume;
    // The loudest channel is set to level and the others scaled with it: left 65536 and right
    // 32768 scaled to 32768 become 32768 and 16384.
    pa_cvolume_scale(&volume, level);
    int success = 0;
    // Set by the name just read, so the write goes to the sink whose channels were scaled.
    if (!Finish(pa_context_set_sink_volume_by_name(context_, sink.name.c_str(), &volume, OnSuccess, &success),
                deadline))
        return false;
    // The operation completed, but the server answered with failure.
    if (!success) Fail(QStringLiteral("volume not accepted"));
    return success != 0;
}

std::optional<bool> PulseSinkVolume::Muted(SystemVolumeClock::time_point deadline) {
    SinkState sink;
    if (!ReadDefaultSink(&sink, deadline)) return std::nullopt;
    return sink.muted;
}

bool PulseSinkVolume::SetMuted(bool muted, SystemVolumeClock::time_point deadline) {
    // Mute needs no channel data, so it goes straight to the default-sink alias without reading
    // the sink first.
    if (!connected_) return false;
    int success = 0;
    if (!Finish(pa_context_set_sink_mute_by_name(context_, kDefaultSink, muted ? 1 : 0, OnSuccess, &success),
                deadline))
        return false;
    if (!success) Fail(QStringLiteral("mute not accepted"));
    return success != 0;
}

}  // namespace nv
