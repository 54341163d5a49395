/*
 * Probes a PulseAudio-compatible server once on a private, non-threaded main loop that is turned
 * by hand. It connects without autospawn, waits for the context to be ready, then asks for the
 * server info and the sink list, turning the loop until both replies arrive, the context fails or
 * the deadline passes. The callbacks collect everything into one Probe. The default sink is marked
 * and moved to the front. PulseDeviceNames then builds display names, adding the sink's name only
 * where two descriptions collide.
 */
#include "audio/engine/PulseServer.h"

#include <poll.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <map>

namespace audio {

namespace {

// Shared with the callbacks only while the loop turns; `state` mirrors the context's state so the
// wait loops stop as soon as the context fails.
struct Probe {
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    bool serverDone = false;
    bool sinksDone = false;
    std::string defaultSink;
    PulseServerInfo info;
};

void OnState(pa_context* c, void* user) {
    static_cast<Probe*>(user)->state = pa_context_get_state(c);
}

void OnServer(pa_context*, const pa_server_info* i, void* user) {
    auto* p = static_cast<Probe*>(user);
    if (i) {
        p->defaultSink = i->default_sink_name ? i->default_sink_name : "";
        p->info.serverName = i->server_name ? i->server_name : "";
    }
    p->serverDone = true;
}

void OnSink(pa_context*, const pa_sink_info* i, int eol, void* user) {
    auto* p = static_cast<Probe*>(user);
    if (eol) {
        p->sinksDone = true;
        return;
    }
    if (!i) return;
    PulseSink s;
    s.name = i->name ? i->name : "";
    // A missing or empty description falls back to the sink's name, so every entry has something
    // to show.
    s.description = i->description && *i->description ? i->description : s.name;
    s.channels = std::clamp<int>(i->channel_map.channels, 1, 8);
    p->info.sinks.push_back(std::move(s));
}

}  // namespace

PulseServerInfo ProbePulseServer(std::chrono::milliseconds timeout) {
    Probe probe;
    pa_mainloop* ml = pa_mainloop_new();
    if (!ml) return {};
    pa_context* ctx = pa_context_new(pa_mainloop_get_api(ml), "Norvane");
    if (!ctx) {
        pa_mainloop_free(ml);
        return {};
    }
    pa_context_set_state_callback(ctx, &OnState, &probe);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // One turn of the loop: the poll waits at most 50 ms, so the deadline is checked often; false
    // (deadline passed or loop error) ends whichever wait loop called it.
    auto turn = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (pa_mainloop_prepare(ml, static_cast<int>(std::min<long long>(left.count(), 50000))) < 0) return false;
        if (pa_mainloop_poll(ml) < 0) return false;
        return pa_mainloop_dispatch(ml) >= 0;
    };
    // No autospawn: a server that is not running is not started by listing devices.
    if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        while (probe.state != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(probe.state) && turn()) {
        }
        if (probe.state == PA_CONTEXT_READY) {
            if (pa_operation* o = pa_context_get_server_info(ctx, &OnServer, &probe)) pa_operation_unref(o);
            if (pa_operation* o = pa_context_get_sink_info_list(ctx, &OnSink, &probe)) pa_operation_unref(o);
            while ((!probe.serverDone || !probe.sinksDone) && PA_CONTEXT_IS_GOOD(probe.state) && turn()) {
            }
            // Only both replies count as a running server; anything less returns empty info below.
            probe.info.running = probe.serverDone && probe.sinksDone;
        }
    }
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
    pa_mainloop_free(ml);
    if (!probe.info.running) return {};
    auto& sinks = probe.info.sinks;
    const auto def = std::find_if(sinks.begin(), sinks.end(),
                                  [&](const PulseSink& s) { return s.name == probe.defaultSink; });
    if (def != sinks.end()) {
        def->isDefault = true;
        // Rotation moves the default to the front and keeps the others in order: [A, B, C] with C
        // the default becomes [C, A, B].
        std::rotate(sinks.begin(), def, def + 1);
    }
    return probe.info;
}

std::vector<std::string> PulseDeviceNames(const std::vector<PulseSink>& sinks) {
    std::map<std::string, int> uses;
    for (const PulseSink& s : sinks)
        ++uses[s.description];
    std::vector<std::string> names;
    for (const PulseSink& s : sinks)
        names.push_back(uses[s.description] > 1 ? s.description + " (" + s.name + ")" : s.description);
    return names;
}

}  // namespace audio
