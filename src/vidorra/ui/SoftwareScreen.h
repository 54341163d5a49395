#pragma once
// The screen without OpenGL: mpv's software renderer draws each deck's picture into an image at
// the size it is shown at, and this widget paints the decks over black. It works wherever a
// widget can be shown (a desktop, Xvfb, Qt's offscreen platform).
//
// mpv's update callback posts the drawing to the main thread; a picture is drawn only when mpv
// has a new one (or the deck's size changed), never waiting for its display time.
//
// Threads: main thread.
#include <QImage>
#include <QWidget>
#include <array>
#include <atomic>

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
        std::atomic<bool> posted{false};
        bool live = false;
        QImage frame;
        bool fresh = false;  // not painted yet
        quint64 shown = 0;
    };
    void draw(int deck, bool force);

    DeckLayout layout_;
    std::array<Deck, VideoOutput::kDecks> decks_;
};

}  // namespace vidorra
