/*
 * Keeps one layer per deck (its latest frame, opacity, placement and mask) and paints them over
 * black, in the order of order_ with the last entry on top. Every setter only stores its value and
 * schedules a repaint, so all drawing happens in paintEvent. deckRect turns a placement given in
 * percent into window pixels, and frameSize gives the size a deck's frame is expected to arrive
 * at. A resize emits resized so the frames can be rendered again at the new frameSize. showOn puts
 * the window on a chosen screen, either full screen or as a window.
 */
#include "vidorra/ui/VideoWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "vidorra/VidorraLog.h"

namespace vidorra {

VideoWindow::VideoWindow(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rectangle with black before drawing any layer, so Qt need not
    // erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMinimumSize(64, 36);
}

void VideoWindow::setFrame(int deck, QImage frame) {
    layers_[deck].frame = std::move(frame);
    // A frame of a deck at opacity zero is stored but not repainted; the update from a later
    // setOpacity shows it.
    if (layers_[deck].opacity > 0.0) update();
}

void VideoWindow::clearFrame(int deck) {
    layers_[deck].frame = QImage();
    update();
}

void VideoWindow::setOpacity(int deck, double opacity) {
    // Repeated equal values, as a fade can send, cause no repaint.
    if (layers_[deck].opacity == opacity) return;
    layers_[deck].opacity = opacity;
    update();
}

void VideoWindow::setPlacement(int deck, const PlayerGeometry& geometry, bool mask) {
    layers_[deck].geometry = geometry;
    layers_[deck].mask = mask;
    update();
}

void VideoWindow::raiseDeck(int deck) {
    auto it = std::find(order_.begin(), order_.end(), deck);
    // Moves the deck to the end of order_, which is the top: with {0, 1}, raiseDeck(0) gives {1,
    // 0}.
    std::rotate(it, it + 1, order_.end());
    update();
}

QRect VideoWindow::deckRect(int deck) const {
    const PlayerGeometry& g = layers_[deck].geometry;
    const int w = width();
    const int h = height();
    // Integer percent of the window, truncated: in a 1920-wide window, left 25 and width 50 give x
    // 480 and width 960; the max keeps each side at least 1 pixel before clipping to the window.
    const QRect r(w * g.left / 100, h * g.top / 100, std::max(1, w * g.width / 100),
                  std::max(1, h * g.height / 100));
    return r.intersected(rect());
}

QSize VideoWindow::frameSize(int deck) const {
    // A masked deck is rendered at the window's size and is only clipped to its rectangle when
    // painted.
    return layers_[deck].mask ? size() : deckRect(deck).size();
}

void VideoWindow::showOn(int screenIndex, bool windowed) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* screen = QGuiApplication::primaryScreen();
    // An index outside the list falls back to the primary screen, which may itself be null, hence
    // the checks below.
    if (screenIndex >= 0 && screenIndex < screens.size()) screen = screens[screenIndex];
    if (windowed) {
        setCursor(Qt::ArrowCursor);
        // Only the first windowed show sets 960x540; a window already visible keeps its size.
        if (!isVisible()) resize(960, 540);
        if (screen) {
            setScreen(screen);
            move(screen->availableGeometry().topLeft() + QPoint(40, 40));
        }
        showNormal();
        return;
    }
    setCursor(Qt::BlankCursor);
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    showFullScreen();
}

void VideoWindow::paintEvent(QPaintEvent*) {
    // Static, so the variable is read once per process and not on every paint.
    static const bool trace = qEnvironmentVariableIsSet("VIDORRA_TRACE");
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    for (int deck : order_) {
        const Layer& layer = layers_[deck];
        // Hidden decks and decks without a frame draw nothing.
        if (layer.opacity <= 0.0 || layer.frame.isNull()) continue;
        if (trace)
            VLog(QStringLiteral("trace painted deck %1 frame %2").arg(deck).arg(layer.frame.cacheKey()));
        // Opacity above 1 is drawn as fully opaque.
        painter.setOpacity(std::min(1.0, layer.opacity));
        const QRect r = deckRect(deck);
        if (layer.mask) {
            painter.setClipRect(r);
            // The frame covers the whole window but only the part inside the deck's rectangle
            // shows; clipping is reset so the next layer is not clipped as well.
            painter.drawImage(rect(), layer.frame);
            painter.setClipping(false);
        } else {
            // The frame is scaled into the deck's rectangle.
            painter.drawImage(r, layer.frame);
        }
    }
}

void VideoWindow::resizeEvent(QResizeEvent*) {
    // Listeners use this to render frames again at the new frameSize.
    emit resized();
}

}  // namespace vidorra
