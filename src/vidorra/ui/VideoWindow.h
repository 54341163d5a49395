#pragma once
// The window the player shows on: black, with each deck's latest frame drawn over it at the
// deck's place and opacity, later-raised decks on top. It holds frames only; MpvVideoOutput
// renders them.
//
// Threads: main thread.
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>

#include "vidorra/PlayerCommand.h"
#include "vidorra/VideoOutput.h"

namespace vidorra {

class VideoWindow : public QWidget {
    Q_OBJECT
  public:
    explicit VideoWindow(QWidget* parent = nullptr);

    void setFrame(int deck, QImage frame);
    void clearFrame(int deck);
    void setOpacity(int deck, double opacity);
    void setPlacement(int deck, const PlayerGeometry& geometry, bool mask);
    void raiseDeck(int deck);

    // Where the deck's picture goes, in window pixels.
    QRect deckRect(int deck) const;
    // The size a frame of the deck is rendered at: its rectangle, or the whole window when masked.
    QSize frameSize(int deck) const;
    // Fills the chosen screen (or shows a window when `windowed`).
    void showOn(int screen, bool windowed);

  signals:
    void resized();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Layer {
        QImage frame;
        double opacity = 0.0;
        PlayerGeometry geometry;
        bool mask = false;
    };
    std::array<Layer, VideoOutput::kDecks> layers_;
    std::array<int, VideoOutput::kDecks> order_{0, 1};  // bottom first
};

}  // namespace vidorra
