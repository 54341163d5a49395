#pragma once
// The screen the player shows on, as the session drives it: two decks, each holding one file, so
// that a file can be made ready (and cross-faded to) while another one plays.
//
// A freshly loaded deck is paused and hidden (opacity 0). Positions are in seconds of the file.
// Levels: opacity 0..1 over black, volume 0..100.
//
// Threads: main thread only, calls and signals alike.
#include <QObject>
#include <QString>

#include "vidorra/PlayerCommand.h"

namespace vidorra {

class VideoOutput : public QObject {
    Q_OBJECT
  public:
    static constexpr int kDecks = 2;

    using QObject::QObject;
    ~VideoOutput() override = default;

    // Starts loading; loaded() or loadFailed() follows. Replaces whatever the deck held.
    virtual void load(int deck, const QString& url) = 0;
    // Drops the deck's file; the deck shows nothing.
    virtual void unload(int deck) = 0;
    virtual void setPaused(int deck, bool paused) = 0;
    // Moves to the position; before loaded() it is kept and taken on load.
    virtual void seek(int deck, double seconds) = 0;
    // 1.0 is normal speed.
    virtual void setSpeed(int deck, double rate) = 0;
    virtual void setVolume(int deck, double percent) = 0;
    // Plays from `from` to `to` over and over; `to` below 0 ends the loop.
    virtual void setLoop(int deck, double from, double to) = 0;
    virtual void setOpacity(int deck, double opacity) = 0;
    // The rectangle in percent of the window; with `mask` the picture keeps the whole window and
    // only the part inside the rectangle shows.
    virtual void setPlacement(int deck, const PlayerGeometry& geometry, bool mask) = 0;
    // Draws the deck above the other one.
    virtual void raise(int deck) = 0;

  signals:
    // The file is open and its first picture is ready.
    void loaded(int deck);
    void loadFailed(int deck, const QString& reason);
    void position(int deck, double seconds);
    // Playback reached the end of the file.
    void ended(int deck);
};

}  // namespace vidorra
