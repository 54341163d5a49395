#pragma once
// The main window's time button and its position window: resting the pointer on the button for
// half a second shows the window over the playing cue (a click shows it at once unless the cue is
// paused); leaving the window hides it on the next tick and gives the cue list the focus again.
//
// Threads: main thread only.
#include <QObject>
#include <QTimer>

#include "app/core/PositionControl.h"

class QAbstractButton;
class QLabel;

namespace nv {

class MainShow;
class PositionWindow;

class PositionPopup : public QObject {
  public:
    static constexpr int kHoverMs = 500;

    // `timeLeft` shows the slider's value while it moves; `focusBack` takes the focus after.
    PositionPopup(MainShow& show, QAbstractButton* button, QLabel* timeLeft, QWidget* focusBack,
                  QWidget* window);

    PositionWindow* Window() const { return window_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Tick();
    void ShowWindow();

    MainShow& show_;
    PositionControl control_;
    QAbstractButton* button_;
    QLabel* timeLeft_;
    QWidget* focusBack_;
    PositionWindow* window_;
    QTimer hotslide_;
    bool armed_ = false;
};

}  // namespace nv
