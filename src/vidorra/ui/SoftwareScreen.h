#pragma once
// The screen without OpenGL: mpv's software renderer draws each deck's picture into an image at
// the size it is shown at, and this widget paints the decks over black. It works wherever a
// widget can be shown (a desktop, Xvfb, Qt's offscreen platform).
//
// Each deck draws on a thread of its own: scaling a large picture takes longer than a frame, and
// the main thread must stay free for the link, the fades and Stop All. A picture is drawn only
// when mpv has a new one (or the deck's size changed), never waiting for its display time; a
// picture of a deck that was emptied meanwhile is thrown away.
//
// Threads: the widget lives on the main thread; each deck's render context is used only by its
// drawing thread (mpv's rule: one thread at a time). What they share is in Deck, under its mutex
// or atomic.
#include <QImage>
#include <QThread>
#include <QWidget>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "vidorra/ui/DeckLayout.h"
#include "vidorra/ui/DeckScreen.h"

struct mpv_render_context;

namespace vidorra {

class SoftwareScreen : public QWidget, public DeckScreen {
    Q_OBJECT
  public:
    explicit SoftwareScreen(QWidget* parent = nullptr);
    ~SoftwareScreen() override;

    bool attach(int deck, mpv_handle* mpv, QString* why) override;
    void detachAll() override;
    void setLive(int deck, bool live) override;
    void setOpacity(int deck, double opacity) override;
    void setPlacement(int deck, const PlayerGeometry& geometry, bool mask) override;
    void raiseDeck(int deck) override;
    void showOn(int screen, bool windowed) override;
    void setTitle(const QString& title) override { setWindowTitle(title); }
    QString describe() const override { return QStringLiteral("software"); }
    quint64 shownFrames(int deck) const override { return decks_[deck].shown; }

    // Where the deck's picture goes, in window pixels.
    QRect deckRect(int deck) const { return layout_.rect(deck, size()); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Deck {
        SoftwareScreen* owner = nullptr;
        int index = 0;
        mpv_render_context* render = nullptr;
        std::unique_ptr<QThread> thread;
        std::unique_ptr<QObject> worker;  // lives on `thread`: what is posted to it runs there
        std::atomic<bool> posted{false};
        std::mutex mutex;
        QSize size;      // the size to draw at (under `mutex`)
        quint64 generation = 0;  // counts the deck's emptyings (under `mutex`)
        // Main thread only:
        bool live = false;
        QImage frame;
        bool fresh = false;  // not painted yet
        quint64 shown = 0;
    };
    // Asks the deck's thread to draw (`force`: even without a new picture, at a new size).
    void requestDraw(int deck, bool force);
    // On the deck's thread.
    void drawNow(Deck& d, bool force);
    // Back on the main thread.
    void drawn(int deck, QImage image, quint64 generation);
    void setSize(int deck);

    DeckLayout layout_;
    std::array<Deck, VideoOutput::kDecks> decks_;
};

}  // namespace vidorra
