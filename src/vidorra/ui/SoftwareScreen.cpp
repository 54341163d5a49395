/*
 * Shows the decks through mpv's software renderer. Each attached deck has a worker thread that
 * renders the current picture into a QImage at the deck's frame size, either when mpv's update
 * callback fires or when a redraw is forced, and posts the image to the main thread. The main
 * thread keeps the layout, each deck's latest image and a generation counter; drawn() drops images
 * whose generation changed through setLive while they were being rendered. paintEvent fills the
 * window black and draws each visible deck in layout order at its opacity. Size and generation are
 * shared with the worker under the deck's mutex.
 */
#include "vidorra/ui/SoftwareScreen.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPainter>
#include <QScreen>

#include "mpvframe/MpvSoftwareFrame.h"
#include "vidorra/VidorraLog.h"
#include "vidorra/ui/ScreenPlacement.h"

namespace vidorra {

SoftwareScreen::SoftwareScreen(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel with black first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMinimumSize(64, 36);
    for (int i = 0; i < VideoOutput::kDecks; ++i) {
        decks_[i].owner = this;
        decks_[i].index = i;
    }
}

SoftwareScreen::~SoftwareScreen() {
    detachAll();
}

bool SoftwareScreen::attach(int deck, mpv_handle* mpv, QString* why) {
    Deck& d = decks_[deck];
    mpv_set_option_string(mpv, "hwdec", "no");
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&d.render, mpv, params) < 0) {
        if (why) *why = QStringLiteral("mpv's software renderer could not be set up");
        return false;
    }
    // The worker and the frame size are ready before the update callback is installed, so the
    // first callback finds both.
    d.thread = std::make_unique<QThread>();
    d.thread->setObjectName(QStringLiteral("deck %1 drawing").arg(deck));
    d.worker = std::make_unique<QObject>();
    d.worker->moveToThread(d.thread.get());
    d.thread->start();
    setSize(deck);
    mpv_render_context_set_update_callback(
        d.render,
        [](void* ctx) {
            auto* deck = static_cast<Deck*>(ctx);
            // At most one unforced draw is queued per deck; drawNow clears the flag when it runs.
            if (deck->posted.exchange(true)) return;
            QMetaObject::invokeMethod(
                deck->worker.get(), [deck] { deck->owner->drawNow(*deck, false); }, Qt::QueuedConnection);
        },
        &d);
    return true;
}

void SoftwareScreen::detachAll() {
    for (Deck& d : decks_) {
        // Decks with no render context are skipped, so a second call, such as the one from this
        // class's destructor, does nothing.
        if (!d.render) continue;
        mpv_render_context_set_update_callback(d.render, nullptr, nullptr);
        // Whatever the thread still draws ends first: the context goes after it.
        d.thread->quit();
        d.thread->wait();
        d.worker.reset();
        d.thread.reset();
        mpv_render_context_free(d.render);
        d.render = nullptr;
    }
}

void SoftwareScreen::setSize(int deck) {
    Deck& d = decks_[deck];
    // Never smaller than 16x16, so a deck laid out at zero size still renders a picture.
    const QSize size = layout_.frameSize(deck, this->size()).expandedTo(QSize(16, 16));
    std::lock_guard<std::mutex> lock(d.mutex);
    d.size = size;
}

void SoftwareScreen::setLive(int deck, bool live) {
    Deck& d = decks_[deck];
    // A picture that goes (Stop, Stop All) goes from the screen now, not after what follows.
    const bool wasShown = !live && !d.frame.isNull() && layout_.layers[deck].opacity > 0.0;
    d.live = live;
    d.frame = QImage();
    d.fresh = false;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        // A picture being rendered at this moment carries the old generation, and drawn() discards
        // it.
        ++d.generation;
    }
    // repaint paints at once; update waits for the next paint.
    if (wasShown || (!live && isVisible()))
        repaint();
    else
        update();
}

void SoftwareScreen::setOpacity(int deck, double opacity) {
    if (layout_.layers[deck].opacity == opacity) return;
    layout_.layers[deck].opacity = opacity;
    update();
}

void SoftwareScreen::setPlacement(int deck, const PlayerGeometry& geometry, bool mask) {
    const QSize before = layout_.frameSize(deck, size());
    layout_.layers[deck].geometry = geometry;
    layout_.layers[deck].mask = mask;
    // The deck is rendered again only when its frame size changed; the forced draw re-renders the
    // current picture at the new size.
    if (layout_.frameSize(deck, size()) != before) {
        setSize(deck);
        requestDraw(deck, true);
    }
    update();
}

void SoftwareScreen::raiseDeck(int deck) {
    layout_.raise(deck);
    update();
}

void SoftwareScreen::requestDraw(int deck, bool force) {
    Deck& d = decks_[deck];
    // A forced draw needs a picture already shown; without one there is nothing to redraw.
    if (!d.render || (force && d.frame.isNull())) return;
    QMetaObject::invokeMethod(
        d.worker.get(), [&d, force] { d.owner->drawNow(d, force); }, Qt::QueuedConnection);
}

void SoftwareScreen::drawNow(Deck& d, bool force) {
    // Only a draw that answers mpv's callback clears the flag, so a callback that is still queued
    // stays the only one queued.
    if (!force) d.posted = false;
    const std::uint64_t flags = mpv_render_context_update(d.render);
    // Without a new frame from mpv and without force, nothing is rendered.
    if (!(flags & MPV_RENDER_UPDATE_FRAME) && !force) return;
    QSize size;
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        size = d.size;
        generation = d.generation;
    }
    QElapsedTimer took;
    took.start();
    QImage image = nv::RenderMpvFrame(d.render, size);
    // A failed render posts nothing, and the old picture stays.
    if (image.isNull()) return;
    static const bool trace = qEnvironmentVariableIsSet("VIDORRA_TRACE");
    if (trace)
        VLog(QStringLiteral("trace rendered deck %1 at %2x%3 in %4 ms")
                 .arg(d.index)
                 .arg(size.width())
                 .arg(size.height())
                 .arg(took.elapsed()));
    const int index = d.index;
    QMetaObject::invokeMethod(
        this, [this, index, image = std::move(image), generation]() mutable { drawn(index, std::move(image), generation); },
        Qt::QueuedConnection);
}

// Runs on the main thread with the generation read when rendering began.
void SoftwareScreen::drawn(int deck, QImage image, quint64 generation) {
    Deck& d = decks_[deck];
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        // Drawn from the file before the deck was emptied (or loaded anew): not this one's.
        if (generation != d.generation) return;
    }
    // Pictures that arrive for a deck that is no longer live are dropped.
    if (!d.live) return;
    d.frame = std::move(image);
    d.fresh = true;
    if (layout_.layers[deck].opacity > 0.0) update();
}

void SoftwareScreen::showOn(int screenIndex, bool windowed) {
    ShowOnScreen(*this, screenIndex, windowed, [this](const QPoint& at) { move(at); });
}

void SoftwareScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    for (int deck : layout_.order) {
        Deck& d = decks_[deck];
        const DeckLayout::Layer& layer = layout_.layers[deck];
        if (layer.opacity <= 0.0 || d.frame.isNull()) continue;
        // Each new picture adds one to shown when it is first painted, whatever the number of
        // later repaints.
        if (d.fresh) {
            d.fresh = false;
            ++d.shown;
        }
        // Opacity is capped at 1; a deck at 0 was skipped above.
        painter.setOpacity(std::min(1.0, layer.opacity));
        const QRect r = deckRect(deck);
        // A masked deck draws its picture over the whole window and shows only the part inside its
        // rectangle; an unmasked deck scales the picture into the rectangle.
        if (layer.mask) {
            painter.setClipRect(r);
            painter.drawImage(rect(), d.frame);
            painter.setClipping(false);
        } else {
            painter.drawImage(r, d.frame);
        }
    }
}

void SoftwareScreen::resizeEvent(QResizeEvent*) {
    // Every deck gets its new frame size and re-renders its current picture at that size.
    for (int i = 0; i < VideoOutput::kDecks; ++i) {
        setSize(i);
        requestDraw(i, true);
    }
}

}  // namespace vidorra
