#pragma once
// The decks on libmpv: one mpv instance per deck, each drawing through mpv's software render API
// into an image that VideoWindow composes. Software rendering needs no GL context, so the same
// path runs on a desktop, under Xvfb and on Qt's offscreen platform; brightness, fades,
// cross-fades and masks are done in the composition (opacity over black, clipping), which mpv's
// own video equaliser cannot do (its brightness is an offset, not a level).
//
// Threads: main thread. mpv calls its wakeup and update callbacks on its own threads; they only
// post a call to the main thread.
#include <QString>
#include <array>
#include <atomic>
#include <memory>

#include "vidorra/VideoOutput.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace vidorra {

class VideoWindow;

class MpvVideoOutput : public VideoOutput {
    Q_OBJECT
  public:
    // `sound` false sends audio nowhere (ao=null).
    MpvVideoOutput(VideoWindow& window, bool sound, QObject* parent = nullptr);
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
    void render(int deck, bool force);
    void command(int deck, std::initializer_list<const char*> args);

    VideoWindow& window_;
    std::array<std::unique_ptr<Deck>, kDecks> decks_;
    bool ok_ = true;
    QString error_;
};

}  // namespace vidorra
