#pragma once
// What the player does with each command of the link, and the replies it sends back.
//
// Two decks: "open"/"xopen" load into the deck that is not on screen, so a running video keeps
// playing while the next cue is made ready. "play" cuts to the loaded deck; "xplay" cross-fades
// to it over the "xfade" time. Commands that set up a cue (goto, bright, volume, size, mask,
// speed, loop) go to the loaded deck while one waits to be played, else to the one on screen;
// the transport commands (pause, resume, fades, stop) always go to the one on screen. "goto" is
// also how the operator moves a running video ten seconds on or back, so it goes to the loaded
// deck only as the first goto right after its "open" (kGotoAfterOpenMs), as a cue's preparation
// sends it, or when nothing else plays.
//
// Replies: "open" when a loaded file is ready, "error..." when it cannot be played, the position
// in whole tenths of a second whenever it changes, "paused", "pict" for a picture cut to,
// "doneXF" / "pictXF" when a cross-fade to a video / picture has finished, "donePF" when a fade
// to pause has finished, "done" when playback ended (end of file, "stop", or a fade-out) and
// "ping" at a steady interval. Its first word on a new link is "ping" (or "OK" for a player
// that does not ping).
//
// Fades run on the session's clock: tick() moves them on (a timer calls it while a fade runs;
// tests call it directly with a clock of their own).
//
// Threads: main thread only.
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>

#include "vidorra/PlayerCommand.h"
#include "vidorra/VideoOutput.h"

namespace vidorra {

class PlayerSession : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<qint64()>;  // milliseconds, never going back
    static constexpr qint64 kGotoAfterOpenMs = 2000;

    struct Options {
        bool reportPositions = true;
        QString liveUrl = QStringLiteral("av://v4l2:/dev/video0");
    };

    // A default clock is a steady one.
    PlayerSession(VideoOutput& output, Options options, Clock clock = {}, QObject* parent = nullptr);

    // Parses one record and applies it; a record that is no command is logged and ignored.
    void handleRecord(const QString& record);
    void apply(const PlayerCommand& command);
    // Moves running fades on to the clock's time.
    void tick();
    bool fading() const;
    // Sends "ping" every `ms` milliseconds (0 stops it).
    void setPingInterval(int ms);
    // The link to norvane is (again) up: the player's first word, "ping" when it pings, else "OK".
    void linkUp();

  signals:
    void reply(const QString& text);
    void closeRequested();
    void restoreRequested();

  private:
    enum class State { Empty, Loading, Ready, Playing, Paused };
    enum class Then { Nothing, Stop, Pause, CrossDone, Drop };
    struct Fade {
        bool active = false;
        double from = 0;
        double to = 0;
        qint64 start = 0;
        qint64 length = 0;
        Then then = Then::Nothing;
    };
    struct Deck {
        State state = State::Empty;
        QString url;
        bool picture = false;
        bool live = false;
        bool announceReady = false;  // "open" is owed when it becomes ready
        double bright = 1.0;
        double volume = 100.0;
        double level = 1.0;        // the fade's share of brightness and sound
        bool holdPicture = false;  // fading out under a cross-fade: only the sound fades
        bool shown = false;
        double start = 0.0;  // the last goto, where a loop starts again
        bool hadGoto = false;
        qint64 readyAt = -1;  // clock time it became ready
        Fade fade;
        int lastTenths = -1;
    };

    void open(const QString& path);
    void startLoaded(bool cross);
    void pause(bool reply);
    void resume();
    void stop(bool reply);
    void liveFeed();
    void resetAll();
    void startFade(int deck, double to, int ms, Then then);
    void finishFade(int deck, Then then);
    void applyLevels(int deck);
    void drop(int deck);
    int freeDeck() const;
    int setupDeck() const;  // the deck set-up commands go to, or -1
    int gotoDeck() const;
    void onLoaded(int deck);
    void onLoadFailed(int deck, const QString& reason);
    void onPosition(int deck, double seconds);
    void onEnded(int deck);

    VideoOutput& output_;
    Options options_;
    Clock clock_;
    std::array<Deck, VideoOutput::kDecks> decks_;
    int current_ = -1;   // on screen
    int pending_ = -1;   // loaded, waiting for play
    int outgoing_ = -1;  // leaving under a cross-fade
    int crossFadeMs_ = 0;
    QTimer fadeTimer_;
    QTimer pingTimer_;
};

}  // namespace vidorra
