/*
 * Drives one mpv player per deck. The constructor creates, configures and initialises each player,
 * hands it to the screen for drawing, and installs a wakeup callback that keeps at most one
 * drainEvents call queued on the main thread. Playback calls go straight to mpv as properties or
 * synchronous commands, and screen calls (opacity, placement, order, liveness) pass through to the
 * DeckScreen. handleEvent turns mpv's events into loaded, loadFailed, ended and position signals,
 * keeping only those whose playlist entry id matches the one load() recorded. A seek asked for
 * before the file is loaded waits for FILE_LOADED.
 */
#include "vidorra/ui/MpvVideoOutput.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QMetaObject>
#include <vector>

#include "vidorra/VidorraLog.h"
#include "vidorra/ui/DeckScreen.h"

namespace vidorra {

// Per-deck state held by a unique_ptr, so its address stays fixed while mpv's wakeup callback
// holds a raw pointer to it.
struct MpvVideoOutput::Deck {
    MpvVideoOutput* owner = nullptr;
    int index = 0;
    mpv_handle* mpv = nullptr;
    // Set by the wakeup callback when it posts drainEvents and cleared when drainEvents starts, so
    // wakeups in between post nothing more.
    std::atomic<bool> eventsPosted{false};
    // Set on FILE_LOADED for our entry and cleared by load, unload and EOF; seek() holds its
    // target while this is false.
    bool fileLoaded = false;
    // True from load() until the first PLAYBACK_RESTART of the loaded file; it decides whether an
    // error end becomes loadFailed or ended.
    bool awaitingReady = false;
    // Negative means no seek is waiting; a value of zero or more is replayed on FILE_LOADED.
    double pendingSeek = -1.0;
    // The playlist entry of our latest load (-1: mpv did not say, take every event; 0: none).
    // Events of a file replaced before it got going must not pass for the new one's.
    std::int64_t entryId = 0;
    bool started = false;  // the entry mpv is on now is ours

    // With entryId -1 every id matches. Otherwise only an exact match counts: with entryId 5, an
    // END_FILE for id 4 from the replaced file is ignored.
    bool ours(std::int64_t id) const { return entryId < 0 || id == entryId; }
};

namespace {

// Tag passed when observing time-pos; mpv returns it in reply_userdata on each PROPERTY_CHANGE for
// that property.
constexpr std::uint64_t kTimePos = 1;

// A rejected option is only logged, and construction carries on without it.
void SetOption(mpv_handle* mpv, const char* name, const char* value) {
    if (mpv_set_option_string(mpv, name, value) < 0)
        VLog(
            QStringLiteral("mpv does not take %1=%2").arg(QString::fromUtf8(name), QString::fromUtf8(value)));
}

}  // namespace

MpvVideoOutput::MpvVideoOutput(DeckScreen& screen, bool sound, QObject* parent)
    : VideoOutput(parent), screen_(screen) {
    // The first failure stops construction with ok_ false and error_ set. Earlier decks stay in
    // decks_ and the rest stay null, and the destructor skips the null ones.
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
        // vo=libmpv makes pictures go only to the render context the screen creates. idle and
        // pause keep an empty player waiting and a loaded one still until it is told to play.
        SetOption(mpv, "vo", "libmpv");
        SetOption(mpv, "ao", sound ? "pulse,alsa,null" : "null");
        SetOption(mpv, "idle", "yes");
        SetOption(mpv, "keep-open", "no");
        SetOption(mpv, "pause", "yes");
        // A still image stays on screen instead of ending like a timed clip.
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
        // With no config file, scripts, bindings or OSC, each player runs only on the options set
        // here.
        SetOption(mpv, "config", "no");
        if (mpv_initialize(mpv) < 0) {
            ok_ = false;
            error_ = QStringLiteral("mpv could not be initialised");
            return;
        }
        // Warnings and errors arrive as LOG_MESSAGE events, which handleEvent writes to the log.
        mpv_request_log_messages(mpv, "warn");
        mpv_observe_property(mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
        QString why;
        // The screen builds its render context on the initialised player before anything is loaded
        // into it.
        if (!screen_.attach(i, mpv, &why)) {
            ok_ = false;
            error_ = why;
            return;
        }
        Deck* raw = deck.get();
        mpv_set_wakeup_callback(
            mpv,
            [](void* ctx) {
                auto* d = static_cast<Deck*>(ctx);
                // Runs on mpv's threads. Only the first wakeup after a drain posts work.
                // drainEvents clears the flag before it reads, so a wakeup that arrives during a
                // drain posts again and is not lost.
                if (d->eventsPosted.exchange(true)) return;
                QMetaObject::invokeMethod(
                    d->owner, [d] { d->owner->drainEvents(d->index); }, Qt::QueuedConnection);
            },
            raw);
        // A deck is stored only after every step has succeeded, so each stored deck has a callback
        // for the destructor to clear.
        decks_[i] = std::move(deck);
    }
    if (qEnvironmentVariableIsSet("VIDORRA_STATS")) {
        connect(&stats_, &QTimer::timeout, this, [this] {
            VLog(QStringLiteral("stats shown %1 %2 (%3)")
                     .arg(screen_.shownFrames(0))
                     .arg(screen_.shownFrames(1))
                     .arg(screen_.describe()));
        });
        stats_.start(1000);
    }
}

MpvVideoOutput::~MpvVideoOutput() {
    // The render contexts go before their players, as mpv asks.
    screen_.detachAll();
    // Each callback is cleared before its player is destroyed, so no drain can be posted for a
    // deck that is going away.
    for (auto& deck : decks_) {
        if (!deck) continue;
        mpv_set_wakeup_callback(deck->mpv, nullptr, nullptr);
        mpv_terminate_destroy(deck->mpv);
    }
}

void MpvVideoOutput::command(int deck, std::initializer_list<const char*> args) {
    std::vector<const char*> list(args);
    // mpv_command expects a null-terminated array.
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
    screen_.setLive(deck, true);
    d.started = false;
    // -1 accepts every event until mpv's reply gives the new entry's id. If the reply carries no
    // id, it stays -1.
    d.entryId = -1;
    // Pausing before loadfile makes the new file start paused.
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

// Setting entryId to 0 means the END_FILE from this stop does not match, so unloading emits
// neither ended nor loadFailed.
void MpvVideoOutput::unload(int deck) {
    Deck& d = *decks_[deck];
    d.fileLoaded = false;
    d.awaitingReady = false;
    d.pendingSeek = -1.0;
    d.entryId = 0;
    d.started = false;
    // The screen lets go of the deck before mpv does, which waits for its decoder.
    screen_.setLive(deck, false);
    command(deck, {"stop"});
}

void MpvVideoOutput::setPaused(int deck, bool paused) {
    mpv_set_property_string(decks_[deck]->mpv, "pause", paused ? "yes" : "no");
}

void MpvVideoOutput::seek(int deck, double seconds) {
    Deck& d = *decks_[deck];
    // A later early seek replaces an earlier one; handleEvent replays the last one after
    // FILE_LOADED.
    if (!d.fileLoaded) {
        d.pendingSeek = seconds;
        return;
    }
    // Three decimals, so 12.3456 seconds is sent as "12.346"; "exact" seeks to that time, not to a
    // nearby keyframe.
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
    // A negative end clears both loop points; otherwise mpv repeats from `from` to `to`.
    if (to < 0) {
        mpv_set_property_string(mpv, "ab-loop-a", "no");
        mpv_set_property_string(mpv, "ab-loop-b", "no");
        return;
    }
    mpv_set_property(mpv, "ab-loop-a", MPV_FORMAT_DOUBLE, &from);
    mpv_set_property(mpv, "ab-loop-b", MPV_FORMAT_DOUBLE, &to);
}

void MpvVideoOutput::setOpacity(int deck, double opacity) {
    screen_.setOpacity(deck, opacity);
}

void MpvVideoOutput::setPlacement(int deck, const PlayerGeometry& geometry, bool mask) {
    screen_.setPlacement(deck, geometry, mask);
}

void MpvVideoOutput::raise(int deck) {
    screen_.raiseDeck(deck);
}

void MpvVideoOutput::drainEvents(int deck) {
    Deck& d = *decks_[deck];
    d.eventsPosted = false;
    for (;;) {
        // A timeout of 0 returns MPV_EVENT_NONE as soon as the queue is empty, so the main thread
        // never blocks here.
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
        // Stays -2 for events that carry no playlist entry id.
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
            // Every later event is gated on this: while the entry mpv starts is not ours,
            // FILE_LOADED, restarts and positions are ignored.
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
            // Emits loaded once per load. Clearing awaitingReady stops the restarts after later
            // seeks or unpauses from emitting it again.
            if (d.started && d.awaitingReady && d.fileLoaded) {
                d.awaitingReady = false;
                emit loaded(deck);
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto* e = static_cast<const mpv_event_end_file*>(event.data);
            if (!d.ours(e->playlist_entry_id)) break;
            d.started = false;
            // An error before the file was ready counts as a failed load, and one after it as an
            // ended deck. EOF also clears fileLoaded, so a later seek waits for the next load.
            // Other reasons, such as stop, emit nothing.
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
            // Positions are reported only while our entry plays; data is null when mpv has no
            // position.
            if (event.reply_userdata == kTimePos && d.started && p->format == MPV_FORMAT_DOUBLE && p->data)
                emit position(deck, *static_cast<const double*>(p->data));
            break;
        }
        default:
            break;
    }
}

}  // namespace vidorra
