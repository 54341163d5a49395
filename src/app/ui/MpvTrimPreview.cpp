/*
 * Plays one file at a time in a silent, paused libmpv instance and draws its frames through mpv's
 * software render API into a QImage for the trim window. mpv's wakeup and render-update callbacks
 * run on mpv's threads. Each one posts at most one queued call to Drain or Render on this object's
 * thread, guarded by an atomic flag that the call clears. Drain passes every pending event to
 * Handle, which tracks the load, seeks, the position and the end of the file, and reports them
 * through onOpened, onPosition and onFrame. A seek asked for before the load finishes is kept and
 * issued when FILE_LOADED arrives; a frame step asked for during a seek waits for
 * PLAYBACK_RESTART.
 */
#include "app/ui/MpvTrimPreview.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QMetaObject>
#include <clocale>
#include <cmath>
#include <vector>

#include "mpvframe/MpvSoftwareFrame.h"
#include "support/Log.h"

namespace nv {

namespace {

// Tags passed as reply_userdata when observing properties, so Handle can tell a time-pos change
// from an eof-reached change.
constexpr std::uint64_t kTimePos = 1;
constexpr std::uint64_t kEof = 2;

// A rejected option is only logged; construction goes on with mpv's own setting for that option.
void SetOption(mpv_handle* mpv, const char* name, const char* value) {
    if (mpv_set_option_string(mpv, name, value) < 0)
        Log(QStringLiteral("Trim preview: mpv does not take %1=%2")
                .arg(QString::fromUtf8(name), QString::fromUtf8(value)));
}

// Rounds to the nearest microsecond: 1.2345678 s gives 1234568.
long long Microseconds(double seconds) {
    return static_cast<long long>(std::llround(seconds * 1e6));
}

}  // namespace

MpvTrimPreview::MpvTrimPreview(QObject* parent) : QObject(parent) {
    // mpv reads and writes numbers in the C notation and refuses to start under any other.
    std::setlocale(LC_NUMERIC, "C");
    // Every failure path below leaves render_ null, which Ready() and the public calls test before
    // touching mpv.
    mpv_ = mpv_create();
    if (!mpv_) {
        Log(QStringLiteral("Trim preview: mpv could not be created; the window shows no picture"));
        return;
    }
    SetOption(mpv_, "vo", "libmpv");
    // A preview for finding frames: it stays silent, so it never sounds through the show's output.
    SetOption(mpv_, "ao", "null");
    SetOption(mpv_, "hwdec", "no");
    // With idle, mpv keeps running with no file, so Stop and a later Open work on the same
    // instance.
    SetOption(mpv_, "idle", "yes");
    // At the end, the file stays open and paused on its last frame, and eof-reached turns true
    // instead of the file unloading.
    SetOption(mpv_, "keep-open", "always");
    SetOption(mpv_, "pause", "yes");
    SetOption(mpv_, "hr-seek", "yes");
    SetOption(mpv_, "input-default-bindings", "no");
    SetOption(mpv_, "input-vo-keyboard", "no");
    SetOption(mpv_, "osc", "no");
    SetOption(mpv_, "terminal", "no");
    // Neither scripts nor the user's mpv configuration are read, so the options set here are the
    // ones in force.
    SetOption(mpv_, "load-scripts", "no");
    SetOption(mpv_, "config", "no");
    if (mpv_initialize(mpv_) < 0) {
        Log(QStringLiteral("Trim preview: mpv could not be initialised; the window shows no picture"));
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    // Changes arrive as MPV_EVENT_PROPERTY_CHANGE, carrying these tags as reply_userdata.
    mpv_observe_property(mpv_, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, kEof, "eof-reached", MPV_FORMAT_FLAG);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        Log(QStringLiteral("Trim preview: mpv's software renderer could not be set up; no picture"));
        render_ = nullptr;
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    mpv_set_wakeup_callback(
        mpv_,
        [](void* ctx) {
            auto* self = static_cast<MpvTrimPreview*>(ctx);
            // exchange returns the old value: if a Drain is already queued and has not started, no
            // second one is posted. Drain clears the flag before reading, so events that arrive
            // while it runs post a fresh call.
            if (self->eventsPosted_.exchange(true)) return;
            QMetaObject::invokeMethod(
                self, [self] { self->Drain(); }, Qt::QueuedConnection);
        },
        this);
    mpv_render_context_set_update_callback(
        render_,
        [](void* ctx) {
            auto* self = static_cast<MpvTrimPreview*>(ctx);
            // Same coalescing as the wakeup callback, for Render and renderPosted_.
            if (self->renderPosted_.exchange(true)) return;
            QMetaObject::invokeMethod(
                self, [self] { self->Render(); }, Qt::QueuedConnection);
        },
        this);
}

MpvTrimPreview::~MpvTrimPreview() {
    if (render_) {
        // The callback is cleared first, so no new call can be posted for an object that is being
        // destroyed.
        mpv_render_context_set_update_callback(render_, nullptr, nullptr);
        // The render context goes before its core, as mpv asks.
        mpv_render_context_free(render_);
    }
    if (mpv_) {
        mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
        mpv_terminate_destroy(mpv_);
    }
}

bool MpvTrimPreview::Command(std::initializer_list<const char*> args) {
    if (!render_) return false;
    // mpv_command takes a null-terminated array of arguments.
    std::vector<const char*> list(args);
    list.push_back(nullptr);
    // Synchronous, so that a seek never overtakes the load before it.
    const int rc = mpv_command(mpv_, list.data());
    if (rc < 0)
        Log(QStringLiteral("Trim preview: mpv %1: %2")
                .arg(QString::fromUtf8(list[0]), QString::fromUtf8(mpv_error_string(rc))));
    return rc >= 0;
}

void MpvTrimPreview::Open(const QString& path) {
    if (!render_) return;
    // While loaded_ is false, Handle ignores position and end reports, so stale ones from the
    // previous file are dropped, and Seek stores its target until the new file's FILE_LOADED.
    loaded_ = false;
    seeking_ = stepAfterSeek_ = false;
    pendingSeek_ = -1;
    duration_ = 0;
    lastPosition_ = -1;
    frame_ = QImage();
    // Pausing before loadfile makes the new file open paused, even after a Resume on the previous
    // one.
    mpv_set_property_string(mpv_, "pause", "yes");
    const QByteArray file = path.toUtf8();
    Command({"loadfile", file.constData(), "replace"});
}

void MpvTrimPreview::Seek(long long microseconds) {
    if (!render_) return;
    if (!loaded_) {
        pendingSeek_ = microseconds;
        return;
    }
    // Seconds with six decimals: 2500000 µs becomes "2.500000". "absolute+exact" seeks to that
    // exact frame rather than a keyframe.
    const QByteArray at = QByteArray::number(microseconds / 1e6, 'f', 6);
    // seeking_ is set only when mpv accepted the seek; otherwise a step would wait for a
    // PLAYBACK_RESTART that never comes.
    seeking_ = Command({"seek", at.constData(), "absolute+exact"});
}

void MpvTrimPreview::Pause() {
    if (render_) mpv_set_property_string(mpv_, "pause", "yes");
}

void MpvTrimPreview::Resume() {
    // Before the file has loaded, Resume does nothing, so the file still opens paused.
    if (render_ && loaded_) mpv_set_property_string(mpv_, "pause", "no");
}

void MpvTrimPreview::StepFrame() {
    if (!loaded_) return;
    if (seeking_) {
        stepAfterSeek_ = true;
        return;
    }
    Command({"frame-step"});
}

void MpvTrimPreview::Stop() {
    if (!render_) return;
    loaded_ = false;
    seeking_ = stepAfterSeek_ = false;
    pendingSeek_ = -1;
    Command({"stop"});
    // Clearing the frame and calling onFrame makes the panel repaint with no picture.
    frame_ = QImage();
    if (onFrame) onFrame();
}

void MpvTrimPreview::SetFrameSize(const QSize& size) {
    // Each side is at least 16 pixels: 0x0 becomes 16x16, 800x10 becomes 800x16.
    size_ = size.expandedTo(QSize(16, 16));
}

void MpvTrimPreview::Drain() {
    eventsPosted_ = false;
    for (;;) {
        // A timeout of 0 returns at once; the loop ends when the queue is empty.
        mpv_event* event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        Handle(*event);
    }
}

void MpvTrimPreview::Handle(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_FILE_LOADED: {
            loaded_ = true;
            double seconds = 0;
            // When mpv reports no duration, it is 0, and the end of the file is then never
            // reported as a position at the length.
            if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &seconds) < 0) seconds = 0;
            duration_ = Microseconds(seconds);
            // This runs after loaded_ is set, so Seek issues the stored target instead of storing
            // it again.
            if (pendingSeek_ >= 0) {
                const long long at = pendingSeek_;
                pendingSeek_ = -1;
                Seek(at);
            }
            if (onOpened) onOpened(duration_);
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            seeking_ = false;
            // This is the step deferred by StepFrame while the seek was running.
            if (stepAfterSeek_ && loaded_) {
                stepAfterSeek_ = false;
                Command({"frame-step"});
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto* e = static_cast<const mpv_event_end_file*>(event.data);
            // Only errors are logged; ends from stop or a replacing loadfile stay quiet.
            if (e->reason == MPV_END_FILE_REASON_ERROR)
                Log(QStringLiteral("Trim preview: the file does not play: %1")
                        .arg(QString::fromUtf8(mpv_error_string(e->error))));
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* p = static_cast<const mpv_event_property*>(event.data);
            // data is null when the property has no value, for example before a file is playing.
            if (!loaded_ || !p->data) break;
            if (event.reply_userdata == kTimePos && p->format == MPV_FORMAT_DOUBLE) {
                lastPosition_ = Microseconds(*static_cast<const double*>(p->data));
                if (onPosition) onPosition(lastPosition_);
            } else if (event.reply_userdata == kEof && p->format == MPV_FORMAT_FLAG &&
                       *static_cast<const int*>(p->data) && duration_ > 0) {
                // The last frame's time lies a frame short of the length: the end is the length.
                if (onPosition) onPosition(duration_);
            }
            break;
        }
        default:
            break;
    }
}

void MpvTrimPreview::Render() {
    renderPosted_ = false;
    if (!render_) return;
    // This must be called to learn what changed; only a new frame is drawn.
    const std::uint64_t flags = mpv_render_context_update(render_);
    if (!(flags & MPV_RENDER_UPDATE_FRAME) || !loaded_) return;
    // Never waits for the frame's display time: this is the window's thread.
    QImage image = RenderMpvFrame(render_, size_);
    // When drawing fails, the previous frame stays in Frame().
    if (image.isNull()) return;
    frame_ = std::move(image);
    if (onFrame) onFrame();
}

}  // namespace nv
