/*
 * Carries out link commands on the decks of a VideoOutput and answers on the link. Three indexes
 * share the deck table: current_ is on screen, pending_ has been opened and waits for play, and
 * outgoing_ fades out under a cross-fade; each is -1 when unused. Records are split and parsed and
 * then dispatched by apply. open loads a deck, play or xplay moves it from pending to current and
 * cuts or fades the old one, and every fade runs on a 20 ms timer against clock_ and ends in a
 * follow-up action. Signals from the output become the replies "open", "error …", position tenths
 * and "done".
 */
#include "vidorra/PlayerSession.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "vidorra/PlayerCommandParser.h"
#include "vidorra/VidorraLog.h"

namespace vidorra {
namespace {

using Kind = PlayerCommand::Kind;

// Each fade step updates the levels about fifty times a second.
constexpr int kFadeStepMs = 20;
// Paths longer than any real one are cut short in the log and in replies.
constexpr int kLoggedChars = 300;
// Ten minutes, which is 600000 ms; longer fades are cut to this and negative ones become 0, which
// means at once.
constexpr int kLongestFadeMs = 10 * 60 * 1000;

// The test is by suffix with case ignored: "Still.JPG" is a picture. Pictures send no positions
// and reply "pict" rather than ending with "done".
bool IsPicture(const QString& path) {
    static const QStringList kExtensions{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jfif"),
        QStringLiteral("bmp"), QStringLiteral("gif"),  QStringLiteral("png"),
        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("webp")};
    return kExtensions.contains(QFileInfo(path).suffix().toLower());
}

// Web addresses and device inputs are handed to the player as they are.
bool IsAddress(const QString& path) {
    // Anything containing "://" or ".com" skips the check that the file exists.
    return path.contains(QStringLiteral("://")) || path.contains(QStringLiteral(".com"));
}

int FadeMs(int ms) {
    return std::clamp(ms, 0, kLongestFadeMs);
}

// Keeps the rectangle inside the window, at least 1% on each side. Example: top 90 with height 50
// gives height 10; width 0 becomes 1.
PlayerGeometry Clamped(PlayerGeometry g) {
    g.top = std::clamp(g.top, 0, 99);
    g.left = std::clamp(g.left, 0, 99);
    g.height = std::clamp(g.height, 1, 100 - g.top);
    g.width = std::clamp(g.width, 1, 100 - g.left);
    return g;
}

// What a record looks like in the log: control characters (junk on the link) as '?', cut short.
QString Loggable(const QString& record) {
    QString text = record.left(kLoggedChars);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = u'?';
    return text;
}

}  // namespace

// With no clock given, milliseconds come from a QElapsedTimer started here. It is shared so that
// it lives as long as the lambda that holds it.
PlayerSession::PlayerSession(VideoOutput& output, Options options, Clock clock, QObject* parent)
    : QObject(parent), output_(output), options_(std::move(options)), clock_(std::move(clock)) {
    if (!clock_) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock_ = [timer] { return timer->elapsed(); };
    }
    fadeTimer_.setInterval(kFadeStepMs);
    connect(&fadeTimer_, &QTimer::timeout, this, &PlayerSession::tick);
    connect(&pingTimer_, &QTimer::timeout, this, [this] { emit reply(QStringLiteral("ping")); });
    connect(&output_, &VideoOutput::loaded, this, &PlayerSession::onLoaded);
    connect(&output_, &VideoOutput::loadFailed, this, &PlayerSession::onLoadFailed);
    connect(&output_, &VideoOutput::position, this, &PlayerSession::onPosition);
    connect(&output_, &VideoOutput::ended, this, &PlayerSession::onEnded);
}

// Zero or a negative value turns pinging off.
void PlayerSession::setPingInterval(int ms) {
    if (ms > 0)
        pingTimer_.start(ms);
    else
        pingTimer_.stop();
}

void PlayerSession::linkUp() {
    // The first word tells the other side a player is on the line (it takes no idle connection
    // for one); a player that pings says so with a ping at once.
    emit reply(pingTimer_.isActive() ? QStringLiteral("ping") : QStringLiteral("OK"));
}

// Each piece is handled on its own: one that does not parse is logged and skipped, and the pieces
// after it still run.
void PlayerSession::handleRecord(const QString& record) {
    for (const QString& part : SplitGluedCommands(record)) {
        QString whyNot;
        const auto command = ParsePlayerCommand(part, &whyNot);
        if (!command) {
            VLog(QStringLiteral("ignored \"%1\": %2").arg(Loggable(part), whyNot));
            continue;
        }
        VLog(QStringLiteral("command %1").arg(Loggable(part)));
        apply(*command);
    }
}

// Commands that prepare a cue act on the deck waiting to play if there is one, otherwise on the
// running one; the result is -1 when neither exists.
int PlayerSession::setupDeck() const {
    return pending_ >= 0 ? pending_ : current_;
}

// A goto counts as preparing the pending deck only while that deck has had no goto yet and is not
// loaded, or loaded no more than kGotoAfterOpenMs ago. Otherwise it moves the running video. For
// example, a second goto after an open seeks the current deck.
int PlayerSession::gotoDeck() const {
    if (pending_ < 0 || current_ < 0) return setupDeck();
    const Deck& p = decks_[pending_];
    const bool preparing = !p.hadGoto && (p.readyAt < 0 || clock_() - p.readyAt <= kGotoAfterOpenMs);
    return preparing ? pending_ : current_;
}

// The pending deck is not excluded, so it can come back as free; open reuses the pending deck
// before it asks for a free one.
int PlayerSession::freeDeck() const {
    for (int i = 0; i < VideoOutput::kDecks; ++i)
        if (i != current_ && i != outgoing_) return i;
    return -1;
}

// needSetupDeck and needCurrent log the command and return false when there is no deck for it, and
// the command is then skipped.
void PlayerSession::apply(const PlayerCommand& c) {
    const int setup = setupDeck();
    auto needSetupDeck = [&] {
        if (setup < 0) VLog(QStringLiteral("%1: no file is open").arg(CommandName(c.kind)));
        return setup >= 0;
    };
    auto needCurrent = [&] {
        if (current_ < 0) VLog(QStringLiteral("%1: nothing is playing").arg(CommandName(c.kind)));
        return current_ >= 0;
    };
    switch (c.kind) {
        case Kind::Open:
        case Kind::XOpen:
            open(c.text);
            break;
        case Kind::Goto:
            if (needSetupDeck()) {
                const int deck = gotoDeck();
                // Tenths become seconds: 125 gives 12.5 s, and a negative value gives 0. The same
                // start is the beginning of a later loop.
                decks_[deck].start = std::max(0, c.number) / 10.0;
                decks_[deck].hadGoto = true;
                output_.seek(deck, decks_[deck].start);
            }
            break;
        case Kind::Bright:
            if (needSetupDeck()) {
                // 0..100 becomes 0..1: 50 gives 0.5.
                decks_[setup].bright = std::clamp(c.number, 0, 100) / 100.0;
                applyLevels(setup);
            }
            break;
        case Kind::Volume:
            if (needSetupDeck()) {
                decks_[setup].volume = std::clamp(c.number, 0, 100);
                applyLevels(setup);
            }
            break;
        case Kind::SetVol: {
            // The operator's fader acts on what is heard now.
            const int deck = current_ >= 0 ? current_ : setup;
            if (deck >= 0) {
                decks_[deck].volume = std::clamp(c.number, 0, 100);
                applyLevels(deck);
            }
            break;
        }
        case Kind::Size:
        case Kind::Mask:
            if (needSetupDeck()) output_.setPlacement(setup, Clamped(c.geometry), c.kind == Kind::Mask);
            break;
        case Kind::Speed:
            // The number is percent added to normal speed: -50 gives 0.5, 0 gives 1.0 and 200
            // gives 3.0. The clamp keeps it between 0.01 (for -100 or lower) and 10.
            if (needSetupDeck()) output_.setSpeed(setup, std::clamp(100 + c.number, 1, 1000) / 100.0);
            break;
        case Kind::Loop:
            if (needSetupDeck()) {
                // Example: after goto 100, loop 300 loops from 10.0 to 30.0 s, while loop 50 is
                // refused because it ends before the start.
                const double end = c.number / 10.0;
                if (end <= decks_[setup].start)
                    VLog(QStringLiteral("loop: the end %1 is not after the start; no loop").arg(c.number));
                else
                    output_.setLoop(setup, decks_[setup].start, end);
            }
            break;
        case Kind::XFade:
            // Only the length is stored here; the next xplay uses it.
            crossFadeMs_ = FadeMs(c.number);
            break;
        case Kind::Play:
        case Kind::XPlay:
            // A cue waiting to play goes first; otherwise a paused current deck resumes. A current
            // deck that is already playing is left alone.
            if (pending_ >= 0)
                startLoaded(c.kind == Kind::XPlay);
            else if (current_ >= 0 && decks_[current_].state == State::Paused)
                resume();
            else if (current_ < 0)
                VLog(QStringLiteral("play: no file is open"));
            break;
        case Kind::InFade:
        case Kind::UpFade:
            // A network cross-fade cue sends its fade-in behind "xplay"; the cross-fade already
            // brings the picture up from black and ends with its own reply.
            if (current_ >= 0 && decks_[current_].fade.active &&
                decks_[current_].fade.then == Then::CrossDone) {
                VLog(QStringLiteral("%1: the cross-fade brings the picture up").arg(CommandName(c.kind)));
                break;
            }
            if (c.kind == Kind::UpFade) {
                if (needCurrent()) {
                    // upfade continues a paused video and fades from its present level up to full.
                    if (decks_[current_].state == State::Paused) resume();
                    startFade(current_, 1.0, c.number, Then::Nothing);
                }
                break;
            }
            if (needCurrent()) {
                // infade always begins from black, whatever the level was.
                decks_[current_].level = 0.0;
                applyLevels(current_);
                startFade(current_, 1.0, c.number, Then::Nothing);
            }
            break;
        case Kind::OutFade:
            if (needCurrent()) startFade(current_, 0.0, c.number, Then::Stop);
            break;
        case Kind::PauseFade:
            if (needCurrent()) startFade(current_, 0.0, c.number, Then::Pause);
            break;
        case Kind::Pause:
        case Kind::CPause:
            if (needCurrent()) pause(true);
            break;
        case Kind::Resume:
            if (needCurrent()) resume();
            break;
        case Kind::Stop:
            // "done" is sent only when something was on screen.
            stop(true);
            break;
        case Kind::Close:
            resetAll();
            emit closeRequested();
            break;
        case Kind::Reset:
            resetAll();
            break;
        case Kind::Restore:
            emit restoreRequested();
            break;
        case Kind::LiveFeed:
            liveFeed();
            break;
    }
}

// The path is used as given, or with backslashes turned into slashes if that form exists. If
// neither exists, the waiting cue is dropped and an error is replied.
void PlayerSession::open(const QString& requested) {
    QString path = requested;
    if (!IsAddress(path) && !QFileInfo::exists(path)) {
        // Paths written on Windows keep their backslashes.
        const QString slashed = QString(path).replace(u'\\', u'/');
        if (!QFileInfo::exists(slashed)) {
            VLog(QStringLiteral("open: no such file: %1").arg(path.left(kLoggedChars)));
            // The file made ready before is not this cue's: a "play" must not show it.
            if (pending_ >= 0) drop(pending_);
            emit reply(QStringLiteral("error File not found: ") + path.left(kLoggedChars));
            return;
        }
        path = slashed;
    }
    // When the current and outgoing decks take every deck and nothing is pending, the deck fading
    // out is dropped to make room for the new file.
    if (outgoing_ >= 0 && pending_ < 0 && freeDeck() < 0) drop(outgoing_);
    // A second open before play replaces the prepared file on the same deck.
    const int deck = pending_ >= 0 ? pending_ : freeDeck();
    if (deck < 0) {
        VLog(QStringLiteral("open: no deck is free"));
        return;
    }
    Deck& d = decks_[deck];
    // A fresh Deck, so nothing carries over from the last file; announceReady makes onLoaded reply
    // "open" once.
    d = Deck{};
    d.state = State::Loading;
    d.url = path;
    d.picture = IsPicture(path);
    d.announceReady = true;
    pending_ = deck;
    output_.load(deck, path);
    output_.setPlacement(deck, PlayerGeometry{}, false);
    output_.setSpeed(deck, 1.0);
    output_.setLoop(deck, 0, -1);
    // shown is still false, so opacity and volume go out as 0 and the file stays hidden until
    // play.
    applyLevels(deck);
}

// Callers call this only with pending_ set.
void PlayerSession::startLoaded(bool cross) {
    const int deck = pending_;
    pending_ = -1;
    Deck& d = decks_[deck];
    const int old = current_;
    // Any earlier cross-fade is cut short, so at most one deck fades out at a time.
    if (outgoing_ >= 0) drop(outgoing_);
    if (old >= 0) {
        // An xplay with xfade 0 cuts the old deck. The zero-length fade below then brings the new
        // deck to full at once and still replies doneXF.
        if (cross && crossFadeMs_ > 0) {
            outgoing_ = old;
            // The old picture stays at full brightness while its sound fades; the new deck is
            // raised above it and fades in.
            decks_[old].holdPicture = true;
            startFade(old, 0.0, crossFadeMs_, Then::Drop);
        } else {
            // Cut: the new cue takes the screen; the old one ends without a "done" of its own,
            // which would be read as the end of the new cue.
            drop(old);
        }
    }
    current_ = deck;
    d.shown = true;
    d.level = cross ? 0.0 : 1.0;
    // A deck that is Empty is left as it is rather than marked Playing.
    if (d.state == State::Loading || d.state == State::Ready) d.state = State::Playing;
    output_.raise(deck);
    output_.setPaused(deck, false);
    applyLevels(deck);
    // After a cut a picture cue replies "pict" at once. A cross-fade replies when it ends, through
    // CrossDone.
    if (cross)
        startFade(deck, 1.0, crossFadeMs_, Then::CrossDone);
    else if (d.picture)
        emit reply(QStringLiteral("pict"));
}

// Only a Playing deck pauses; pausing again gives no second "paused".
void PlayerSession::pause(bool withReply) {
    Deck& d = decks_[current_];
    if (d.state != State::Playing) return;
    d.state = State::Paused;
    output_.setPaused(current_, true);
    if (withReply) emit reply(QStringLiteral("paused"));
}

void PlayerSession::resume() {
    Deck& d = decks_[current_];
    if (d.fade.active && d.fade.then == Then::Pause) {
        // Resumed before the fade to pause got there: play on at full level.
        d.fade.active = false;
        d.level = 1.0;
        applyLevels(current_);
    }
    if (d.state != State::Paused) return;
    d.state = State::Playing;
    output_.setPaused(current_, false);
}

// The outgoing deck goes even when nothing is current. A pending deck stays ready for the next
// play.
void PlayerSession::stop(bool withReply) {
    if (outgoing_ >= 0) drop(outgoing_);
    if (current_ < 0) return;
    drop(current_);
    if (withReply) emit reply(QStringLiteral("done"));
}

// Every deck is cleared first, so freeDeck finds one. The live deck is shown and playing at once,
// with no "open" reply, and never reports positions.
void PlayerSession::liveFeed() {
    if (outgoing_ >= 0) drop(outgoing_);
    if (current_ >= 0) drop(current_);
    if (pending_ >= 0) drop(pending_);
    const int deck = freeDeck();
    Deck& d = decks_[deck];
    d = Deck{};
    d.state = State::Playing;
    d.url = options_.liveUrl;
    d.live = true;
    d.shown = true;
    current_ = deck;
    output_.load(deck, d.url);
    output_.setPlacement(deck, PlayerGeometry{}, false);
    output_.setPaused(deck, false);
    output_.raise(deck);
    applyLevels(deck);
}

// The cross-fade length is forgotten as well, so a later xplay cuts unless xfade is sent again.
void PlayerSession::resetAll() {
    for (int i = 0; i < VideoOutput::kDecks; ++i)
        if (decks_[i].state != State::Empty) drop(i);
    current_ = pending_ = outgoing_ = -1;
    crossFadeMs_ = 0;
}

// Resetting the Deck also ends any fade it had, which is why the timer check below can stop the
// timer.
void PlayerSession::drop(int deck) {
    decks_[deck] = Deck{};
    // Off the screen first: letting go of the file may take a moment while it decodes.
    output_.setOpacity(deck, 0.0);
    output_.unload(deck);
    if (current_ == deck) current_ = -1;
    if (pending_ == deck) pending_ = -1;
    if (outgoing_ == deck) outgoing_ = -1;
    if (!fading()) fadeTimer_.stop();
}

// Example: bright 0.8 at level 0.5 gives opacity 0.4, and volume 100 gives 50. A deck that is not
// shown gets 0 for both.
void PlayerSession::applyLevels(int deck) {
    const Deck& d = decks_[deck];
    const double level = std::clamp(d.level, 0.0, 1.0);
    const double picture = d.holdPicture ? 1.0 : level;
    output_.setOpacity(deck, d.shown ? d.bright * picture : 0.0);
    output_.setVolume(deck, d.shown ? d.volume * level : 0.0);
}

// The fade starts from the deck's present level, so a fade begun mid-fade goes on smoothly. With
// length 0 the tick below finishes it, and runs its follow-up action, before this returns.
void PlayerSession::startFade(int deck, double to, int ms, Then then) {
    Deck& d = decks_[deck];
    d.fade = Fade{true, d.level, to, clock_(), FadeMs(ms), then};
    if (d.fade.length == 0) {
        tick();
        return;
    }
    if (!fadeTimer_.isActive()) fadeTimer_.start();
}

bool PlayerSession::fading() const {
    return std::any_of(decks_.begin(), decks_.end(), [](const Deck& d) { return d.fade.active; });
}

// The level moves in a straight line: from 1.0 to 0 over 1000 ms, it stands at 0.75 after 250 ms.
// A late tick is clamped to the target.
void PlayerSession::tick() {
    const qint64 now = clock_();
    for (int i = 0; i < VideoOutput::kDecks; ++i) {
        Deck& d = decks_[i];
        if (!d.fade.active) continue;
        const double t = d.fade.length <= 0
                             ? 1.0
                             : std::clamp(double(now - d.fade.start) / double(d.fade.length), 0.0, 1.0);
        d.level = d.fade.from + (d.fade.to - d.fade.from) * t;
        applyLevels(i);
        // The fade is marked done before its action runs, so a drop in finishFade sees no fade
        // left and can stop the timer.
        if (t >= 1.0) {
            d.fade.active = false;
            finishFade(i, d.fade.then);
        }
    }
    if (!fading()) fadeTimer_.stop();
}

// Stop and Pause act only on a deck that is still current.
void PlayerSession::finishFade(int deck, Then then) {
    switch (then) {
        case Then::Nothing:
            break;
        case Then::Stop:
            if (deck == current_) {
                drop(deck);
                emit reply(QStringLiteral("done"));
            }
            break;
        case Then::Pause:
            if (deck == current_) {
                if (decks_[deck].state == State::Playing) {
                    decks_[deck].state = State::Paused;
                    output_.setPaused(deck, true);
                }
                emit reply(QStringLiteral("donePF"));
            }
            break;
        case Then::CrossDone:
            if (outgoing_ >= 0) drop(outgoing_);
            // The reply depends on the cue that came in: "pictXF" for a picture, otherwise
            // "doneXF".
            emit reply(decks_[deck].picture ? QStringLiteral("pictXF") : QStringLiteral("doneXF"));
            break;
        case Then::Drop:
            drop(deck);
            break;
    }
}

// A deck dropped while it was loading is Empty, and its late signal is ignored. readyAt is set
// only the first time; gotoDeck measures from it.
void PlayerSession::onLoaded(int deck) {
    Deck& d = decks_[deck];
    if (d.state == State::Empty) return;
    if (d.state == State::Loading) d.state = State::Ready;
    if (d.readyAt < 0) d.readyAt = clock_();
    VLog(QStringLiteral("ready: %1").arg(d.url));
    if (d.announceReady) {
        d.announceReady = false;
        emit reply(QStringLiteral("open"));
    }
}

// The failing deck is dropped, and the reply carries the url, cut short, together with the
// output's reason.
void PlayerSession::onLoadFailed(int deck, const QString& reason) {
    Deck& d = decks_[deck];
    if (d.state == State::Empty) return;
    const QString url = d.url;
    VLog(QStringLiteral("cannot play %1: %2").arg(url, reason));
    drop(deck);
    emit reply(QStringLiteral("error Cannot play ") + url.left(kLoggedChars) + QStringLiteral(": ") + reason);
}

// Only the current playing or paused video reports, and only when the tenth changes. 12.34 s gives
// 123, and a later 12.38 s sends nothing. The small epsilon keeps 12.3 s computed as 122.9999… at
// 123.
void PlayerSession::onPosition(int deck, double seconds) {
    if (!options_.reportPositions || deck != current_) return;
    Deck& d = decks_[deck];
    if (d.picture || d.live || (d.state != State::Playing && d.state != State::Paused)) return;
    const int tenths = static_cast<int>(std::floor(seconds * 10.0 + 1e-6));
    if (tenths == d.lastTenths || tenths < 0) return;
    d.lastTenths = tenths;
    emit reply(QString::number(tenths));
}

// The end of the current deck drops it and replies "done". An outgoing deck that ends is dropped
// silently, and the end of any other deck is ignored.
void PlayerSession::onEnded(int deck) {
    if (decks_[deck].state == State::Empty) return;
    if (deck == current_) {
        VLog(QStringLiteral("end of %1").arg(decks_[deck].url));
        drop(deck);
        emit reply(QStringLiteral("done"));
    } else if (deck == outgoing_) {
        drop(deck);
    }
}

}  // namespace vidorra
