#pragma once
// Puts a screen's window where vidorra shows: filling the chosen display without a cursor, or as a
// window of its own near the display's top left. Works for a QWindow and for a QWidget alike;
// `moveTo` is the one call they name differently (setPosition, move).
//
// Threads: main thread.
#include <QCursor>
#include <QGuiApplication>
#include <QList>
#include <QPoint>
#include <QScreen>

namespace vidorra {

template <class Window, class MoveTo>
void ShowOnScreen(Window& window, int screenIndex, bool windowed, MoveTo moveTo) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screenIndex >= 0 && screenIndex < screens.size()) screen = screens[screenIndex];
    if (windowed) {
        window.setCursor(Qt::ArrowCursor);
        if (!window.isVisible()) window.resize(960, 540);
        if (screen) {
            window.setScreen(screen);
            moveTo(screen->availableGeometry().topLeft() + QPoint(40, 40));
        }
        window.showNormal();
        return;
    }
    window.setCursor(Qt::BlankCursor);
    if (screen) {
        window.setScreen(screen);
        window.setGeometry(screen->geometry());
    }
    window.showFullScreen();
}

}  // namespace vidorra
