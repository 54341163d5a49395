#pragma once
// How the decks lie on the screen: each deck's opacity over black, its rectangle in percent of
// the window (or, masked, the whole window with only the rectangle showing) and which deck is on
// top. Both screens compose the decks by it.
//
// Threads: main thread.
#include <QRect>
#include <QSize>
#include <algorithm>
#include <array>

#include "vidorra/PlayerCommand.h"
#include "vidorra/VideoOutput.h"

namespace vidorra {

struct DeckLayout {
    struct Layer {
        double opacity = 0.0;
        PlayerGeometry geometry;
        bool mask = false;
    };
    std::array<Layer, VideoOutput::kDecks> layers;
    std::array<int, VideoOutput::kDecks> order{0, 1};  // bottom first

    void raise(int deck) {
        auto it = std::find(order.begin(), order.end(), deck);
        std::rotate(it, it + 1, order.end());
    }
    // Where the deck's picture goes, in pixels of a window of `size`.
    QRect rect(int deck, QSize size) const {
        const PlayerGeometry& g = layers[deck].geometry;
        const int w = size.width();
        const int h = size.height();
        const QRect r(w * g.left / 100, h * g.top / 100, std::max(1, w * g.width / 100),
                      std::max(1, h * g.height / 100));
        return r.intersected(QRect(QPoint(0, 0), size));
    }
    // The size a picture of the deck is drawn at: its rectangle, or the whole window when masked.
    QSize frameSize(int deck, QSize size) const { return layers[deck].mask ? size : rect(deck, size).size(); }
};

}  // namespace vidorra
