/*
 * Connects the main window's time button, a single-shot hover timer and a PositionWindow. Entering
 * the button arms the popup and starts the timer; when the timer fires while armed, the window is
 * shown over the playing cue. Leaving the window disarms the popup and restarts the timer, so the
 * next tick collapses the window and hands focus back. Releasing the slider seeks through
 * PositionControl, using the span that was shown.
 */
#include "app/ui/PositionPopup.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>

#include "app/core/MainShow.h"
#include "app/ui/PositionWindow.h"

namespace nv {

PositionPopup::PositionPopup(MainShow& show, QAbstractButton* button, QLabel* timeLeft, QWidget* focusBack,
                             QWidget* window)
    : QObject(window),
      show_(show),
      control_(show),
      button_(button),
      timeLeft_(timeLeft),
      focusBack_(focusBack),
      window_(new PositionWindow(window)) {
    hotslide_.setSingleShot(true);
    hotslide_.setInterval(kHoverMs);
    connect(&hotslide_, &QTimer::timeout, this, [this] { Tick(); });
    button_->installEventFilter(this);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        hotslide_.stop();
        // A click cancels the pending hover tick.
        if (!window_->isVisible() && !control_.Paused()) ShowWindow();
    });
    window_->onText = [this](const QString& text) { timeLeft_->setText(text); };
    // The seek uses the span captured by ShowAt, not a fresh one.
    window_->onRelease = [this](int value) { control_.SeekTo(window_->Span(), value); };
    // Re-entering the window cancels the collapse that leaving it had scheduled.
    window_->onHover = [this](bool inside) {
        if (inside) {
            hotslide_.stop();
            return;
        }
        armed_ = false;
        hotslide_.start();
    };
    // A press on the window itself collapses it at once.
    window_->onClicked = [this] {
        armed_ = false;
        Tick();
    };
}

bool PositionPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == button_) {
        if (event->type() == QEvent::Enter) {
            armed_ = true;
            hotslide_.start();
        } else if (event->type() == QEvent::Leave) {
            // Leaving the button within half a second cancels the tick; armed_ stays set until the
            // next show or disarm.
            hotslide_.stop();
        }
    }
    // The filter only watches events and never consumes them.
    return QObject::eventFilter(watched, event);
}

void PositionPopup::Tick() {
    hotslide_.stop();
    if (!armed_) {
        window_->Collapse();
        if (focusBack_) focusBack_->setFocus();
        return;
    }
    ShowWindow();
}

void PositionPopup::ShowWindow() {
    const std::optional<PositionSpan> span = control_.Current();
    // When PositionControl has no span, no window is shown and the popup stays armed.
    if (!span) return;
    // Its next activation is the window's own, not the operator's return to the program.
    show_.PositionWindowShown = true;
    // The window's top edge is placed one window height above the button's top centre, so it sits
    // directly above the button.
    const QPoint buttonTop = button_->mapToGlobal(QPoint(button_->width() / 2, 0));
    window_->ShowAt(*span, QPoint(buttonTop.x(), buttonTop.y() - window_->height()));
    armed_ = false;
}

}  // namespace nv
