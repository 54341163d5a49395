#pragma once
// The decks on libmpv: one mpv instance per deck, each drawing on the screen it is given
// (DeckScreen: OpenGL, or mpv's software renderer). Brightness, fades, cross-fades and masks are
// done in the screen's composition (opacity over black, clipping), which mpv's own video
// equaliser cannot do (its brightness is an offset, not a level).
//
// VIDORRA_STATS in the environment logs, once a second, how many new pictures of each deck
// reached the window.
//
// Threads: main thread. mpv calls its wakeup callback on its own threads; it only posts a call to
// the main thread.
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>

#include "vidorra/VideoOutput.h"

struct mpv_handle;
struct mpv_event;

namespace vidorra {

class DeckScreen;

class MpvVideoOutput : public VideoOutput {
    Q_OBJECT
  public:
    // `sound` false sends audio nowhere (ao=null). The screen outlives this object.
    MpvVideoOutput(DeckScreen& screen, bool sound, QObject* parent = nullptr);
    ~MpvVideoOutput() override;

    // False when mpv could not be set up; error() says why.
    bool ok() const { return ok_; }
    QString error() const { return error_; }

    void load(int deck, const QString& url) override;
    void unload(int deck) override;
    void setPaused(int deck, bool paused) override;
    void seek(int deck, double seconds) override;
    void setSpeed(int deck, double rate) override;
    void setVolume(int deck, double percent) override;
    void setLoop(int deck, double from, double to) override;
    void setOpacity(int deck, double opacity) override;
    void setPlacement(int deck, const PlayerGeometry& geometry, bool mask) override;
    void raise(int deck) override;

  private:
    struct Deck;
    void drainEvents(int deck);
    void handleEvent(int deck, const mpv_event& event);
    void command(int deck, std::initializer_list<const char*> args);

    DeckScreen& screen_;
    QTimer stats_;
    std::array<std::unique_ptr<Deck>, kDecks> decks_;
    bool ok_ = true;
    QString error_;
};

}  // namespace vidorra
