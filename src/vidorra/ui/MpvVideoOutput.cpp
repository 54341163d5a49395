#include "vidorra/ui/MpvVideoOutput.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QElapsedTimer>
#include <QImage>
#include <QMetaObject>
#include <vector>

#include "mpvframe/MpvSoftwareFrame.h"
#include "vidorra/VidorraLog.h"
#include "vidorra/ui/VideoWindow.h"

namespace vidorra {

struct MpvVideoOutput::Deck {
    MpvVideoOutput* owner = nullptr;
    int index = 0;
    mpv_handle* mpv = nullptr;
    mpv_render_context* render = nullptr;
    std::atomic<bool> eventsPosted{false};
    std::atomic<bool> renderPosted{false};
    bool fileLoaded = false;
    bool awaitingReady = false;
    double pendingSeek = -1.0;
    bool hasFrame = false;
    // The playlist entry of our latest load (-1: mpv did not say, take every event; 0: none).
    // Events of a file replaced before it got going must not pass for the new one's.
    std::int64_t entryId = 0;
    bool started = false;  // the entry mpv is on now is ours

    bool ours(std::int64_t id) const { return entryId < 0 || id == entryId; }
};

namespace {

constexpr std::uint64_t kTimePos = 1;

void SetOption(mpv_handle* mpv, const char* name, const char* value) {
    if (mpv_set_option_string(mpv, name, value) < 0)
        VLog(
            QStringLiteral("mpv does not take %1=%2").arg(QString::fromUtf8(name), QString::fromUtf8(value)));
}

}  // namespace

MpvVideoOutput::MpvVideoOutput(VideoWindow& window, bool sound, QObject* parent)
    : VideoOutput(parent), window_(window) {
    for (int i = 0; i < kDecks; ++i) {
        auto deck = std::make_unique<Deck>();
        deck->owner = this;
        deck->index = i;
        deck->mpv = mpv_create();
        if (!deck->mpv) {
            ok_ = false;
            error_ = QStringLiteral("mpv could not be created");
            return;
        }
        mpv_handle* mpv = deck->mpv;
        SetOption(mpv, "vo", "libmpv");
        SetOption(mpv, "ao", sound ? "pulse,alsa,null" : "null");
        SetOption(mpv, "hwdec", "no");
        SetOption(mpv, "idle", "yes");
        SetOption(mpv, "keep-open", "no");
        SetOption(mpv, "pause", "yes");
        SetOption(mpv, "image-display-duration", "inf");
        SetOption(mpv, "audio-display", "no");
        SetOption(mpv, "input-default-bindings", "no");
        SetOption(mpv, "input-vo-keyboard", "no");
        SetOption(mpv, "osc", "no");
        SetOption(mpv, "terminal", "no");
        SetOption(mpv, "load-scripts", "no");
        SetOption(mpv, "load-stats-overlay", "no");
        SetOption(mpv, "load-osd-console", "no");
        SetOption(mpv, "load-auto-profiles", "no");
        SetOption(mpv, "config", "no");
        if (mpv_initialize(mpv) < 0) {
            ok_ = false;
            error_ = QStringLiteral("mpv could not be initialised");
            return;
        }
        mpv_request_log_messages(mpv, "warn");
        mpv_observe_property(mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);

        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&deck->render, mpv, params) < 0) {
            ok_ = false;
            error_ = QStringLiteral("mpv's software renderer could not be set up");
            return;
        }
        Deck* raw = deck.get();
        mpv_set_wakeup_callback(
            mpv,
            [](void* ctx) {
                auto* d = static_cast<Deck*>(ctx);
                if (d->eventsPosted.exchange(true)) return;
                QMetaObject::invokeMethod(
                    d->owner, [d] { d->owner->drainEvents(d->index); }, Qt::QueuedConnection);
            },
            raw);
        mpv_render_context_set_update_callback(
            deck->render,
            [](void* ctx) {
                auto* d = static_cast<Deck*>(ctx);
                if (d->renderPosted.exchange(true)) return;
                QMetaObject::invokeMethod(
                    d->owner, [d] { d->owner->render(d->index, false); }, Qt::QueuedConnection);
            },
            raw);
        decks_[i] = std::move(deck);
    }
    connect(&window_, &VideoWindow::resized, this, [this] {
        for (int i = 0; i < kDecks; ++i)
            render(i, true);
    });
}

MpvVideoOutput::~MpvVideoOutput() {
    for (auto& deck : decks_) {
        if (!deck) continue;
        // The render context goes before its core, as mpv asks.
        if (deck->render) mpv_render_context_free(deck->render);
        if (deck->mpv) mpv_terminate_destroy(deck->mpv);
    }
}

void MpvVideoOutput::command(int deck, std::initializer_list<const char*> args) {
    std::vector<const char*> list(args);
    list.push_back(nullptr);
    // Synchronous, so that commands reach mpv in the order given: an asynchronous "stop" could
    // otherwise come after the "loadfile" that follows it and drop the new file.
    const int rc = mpv_command(decks_[deck]->mpv, list.data());
    if (rc < 0)
        VLog(QStringLiteral("mpv %1: %2")
                 .arg(QString::fromUtf8(list[0]), QString::fromUtf8(mpv_error_string(rc))));
}

void MpvVideoOutput::load(int deck, const QString& url) {
    Deck& d = *decks_[deck];
    d.fileLoaded = false;
    d.awaitingReady = true;
    d.pendingSeek = -1.0;
    d.hasFrame = false;
    window_.clearFrame(deck);
    d.started = false;
    d.entryId = -1;
    mpv_set_property_string(d.mpv, "pause", "yes");
    const QByteArray path = url.toUtf8();
    const char* args[] = {"loadfile", path.constData(), "replace", nullptr};
    mpv_node result{};
    const int rc = mpv_command_ret(d.mpv, args, &result);
    if (rc < 0) {
        VLog(QStringLiteral("mpv loadfile: %1").arg(QString::fromUtf8(mpv_error_string(rc))));
        d.awaitingReady = false;
        emit loadFailed(deck, QString::fromUtf8(mpv_error_string(rc)));
        return;
    }
    if (result.format == MPV_FORMAT_NODE_MAP) {
        const mpv_node_list* map = result.u.list;
        for (int i = 0; i < map->num; ++i)
            if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 && map->values[i].format == MPV_FORMAT_INT64)
                d.entryId = map->values[i].u.int64;
    }
    mpv_free_node_contents(&result);
}

void MpvVideoOutput::unload(int deck) {
    Deck& d = *decks_[deck];
    d.fileLoaded = false;
    d.awaitingReady = false;
    d.pendingSeek = -1.0;
    d.hasFrame = false;
    d.entryId = 0;
    d.started = false;
    command(deck, {"stop"});
    window_.clearFrame(deck);
}

void MpvVideoOutput::setPaused(int deck, bool paused) {
    mpv_set_property_string(decks_[deck]->mpv, "pause", paused ? "yes" : "no");
}

void MpvVideoOutput::seek(int deck, double seconds) {
    Deck& d = *decks_[deck];
    if (!d.fileLoaded) {
        d.pendingSeek = seconds;
        return;
    }
    const QByteArray at = QByteArray::number(seconds, 'f', 3);
    command(deck, {"seek", at.constData(), "absolute+exact"});
}

void MpvVideoOutput::setSpeed(int deck, double rate) {
    mpv_set_property(decks_[deck]->mpv, "speed", MPV_FORMAT_DOUBLE, &rate);
}

void MpvVideoOutput::setVolume(int deck, double percent) {
    mpv_set_property(decks_[deck]->mpv, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void MpvVideoOutput::setLoop(int deck, double from, double to) {
    mpv_handle* mpv = decks_[deck]->mpv;
    if (to < 0) {
        mpv_set_property_string(mpv, "ab-loop-a", "no");
        mpv_set_property_string(mpv, "ab-loop-b", "no");
        return;
    }
    mpv_set_property(mpv, "ab-loop-a", MPV_FORMAT_DOUBLE, &from);
    mpv_set_property(mpv, "ab-loop-b", MPV_FORMAT_DOUBLE, &to);
}

void MpvVideoOutput::setOpacity(int deck, double opacity) {
    window_.setOpacity(deck, opacity);
}

void MpvVideoOutput::setPlacement(int deck, const PlayerGeometry& geometry, bool mask) {
    const QSize before = window_.frameSize(deck);
    window_.setPlacement(deck, geometry, mask);
    if (window_.frameSize(deck) != before) render(deck, true);
}

void MpvVideoOutput::raise(int deck) {
    window_.raiseDeck(deck);
}

void MpvVideoOutput::drainEvents(int deck) {
    Deck& d = *decks_[deck];
    d.eventsPosted = false;
    for (;;) {
        mpv_event* event = mpv_wait_event(d.mpv, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        handleEvent(deck, *event);
    }
}

void MpvVideoOutput::handleEvent(int deck, const mpv_event& event) {
    Deck& d = *decks_[deck];
    // VIDORRA_TRACE=1 in the environment logs mpv's events, for finding out what mpv did when.
    if (qEnvironmentVariableIsSet("VIDORRA_TRACE") && event.event_id != MPV_EVENT_PROPERTY_CHANGE &&
        event.event_id != MPV_EVENT_LOG_MESSAGE) {
        qint64 id = -2;
        if (event.event_id == MPV_EVENT_START_FILE)
            id = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        if (event.event_id == MPV_EVENT_END_FILE)
            id = static_cast<const mpv_event_end_file*>(event.data)->playlist_entry_id;
        VLog(QStringLiteral("trace deck %1 %2 id %3 entry %4 started %5")
                 .arg(deck)
                 .arg(QString::fromUtf8(mpv_event_name(event.event_id)))
                 .arg(id)
                 .arg(d.entryId)
                 .arg(d.started));
    }
    switch (event.event_id) {
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* m = static_cast<const mpv_event_log_message*>(event.data);
            VLog(QStringLiteral("mpv deck %1 %2: %3")
                     .arg(deck)
                     .arg(QString::fromUtf8(m->prefix), QString::fromUtf8(m->text).trimmed()));
            break;
        }
        case MPV_EVENT_START_FILE:
            d.started = d.ours(static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id);
            break;
        case MPV_EVENT_FILE_LOADED:
            if (!d.started) break;
            d.fileLoaded = true;
            if (d.pendingSeek >= 0) {
                const double at = d.pendingSeek;
                d.pendingSeek = -1.0;
                seek(deck, at);
            }
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            if (d.started && d.awaitingReady && d.fileLoaded) {
                d.awaitingReady = false;
                emit loaded(deck);
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto* e = static_cast<const mpv_event_end_file*>(event.data);
            if (!d.ours(e->playlist_entry_id)) break;
            d.started = false;
            if (e->reason == MPV_END_FILE_REASON_ERROR) {
                const QString reason = QString::fromUtf8(mpv_error_string(e->error));
                if (d.awaitingReady) {
                    d.awaitingReady = false;
                    emit loadFailed(deck, reason);
                } else {
                    VLog(QStringLiteral("playback stopped on an error: %1").arg(reason));
                    emit ended(deck);
                }
            } else if (e->reason == MPV_END_FILE_REASON_EOF) {
                d.fileLoaded = false;
                emit ended(deck);
            }
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* p = static_cast<const mpv_event_property*>(event.data);
            if (event.reply_userdata == kTimePos && d.started && p->format == MPV_FORMAT_DOUBLE && p->data)
                emit position(deck, *static_cast<const double*>(p->data));
            break;
        }
        default:
            break;
    }
}

void MpvVideoOutput::render(int deck, bool force) {
    Deck& d = *decks_[deck];
    d.renderPosted = false;
    const std::uint64_t flags = mpv_render_context_update(d.render);
    const bool newFrame = flags & MPV_RENDER_UPDATE_FRAME;
    if (!newFrame && !(force && d.hasFrame)) return;
    const QSize size = window_.frameSize(deck).expandedTo(QSize(16, 16));
    QElapsedTimer took;
    took.start();
    // Never waits for the frame's display time: this is the main thread, which also serves the
    // link and the fades.
    QImage image = nv::RenderMpvFrame(d.render, size);
    if (image.isNull()) return;
    static const bool trace = qEnvironmentVariableIsSet("VIDORRA_TRACE");
    if (trace)
        VLog(QStringLiteral("trace rendered deck %1 at %2x%3 in %4 ms")
                 .arg(deck)
                 .arg(size.width())
                 .arg(size.height())
                 .arg(took.elapsed()));
    d.hasFrame = true;
    if (d.fileLoaded || d.awaitingReady) window_.setFrame(deck, std::move(image));
}

}  // namespace vidorra
