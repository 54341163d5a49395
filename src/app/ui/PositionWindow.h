#pragma once
// "Position": the small borderless window with a slider over the playing cue, shown above the
// main window's time button while the pointer rests there. Letting go of the slider moves the cue;
// the label under it (and the main window's time-left label) follows the slider.
//
// Threads: main thread only.
#include <QWidget>
#include <functional>

#include "app/core/PositionControl.h"

class QLabel;
class QSlider;

namespace nv {

class PositionWindow : public QWidget {
  public:
    explicit PositionWindow(QWidget* parent = nullptr);

    // Shows `span` with the window's top centre at `topCentre` (global coordinates).
    void ShowAt(const PositionSpan& span, const QPoint& topCentre);
    // Hides it by collapsing it towards its centre over half a second.
    void Collapse();
    QSlider* Slider() const { return slider_; }
    const PositionSpan& Span() const { return span_; }

    std::function<void(int value)> onRelease;
    std::function<void(const QString& text)> onText;
    // The pointer entered or left the window (the hover timer waits or hides it).
    std::function<void(bool inside)> onHover;
    std::function<void()> onClicked;

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QSlider* slider_ = nullptr;
    QLabel* label_ = nullptr;
    PositionSpan span_;
};

}  // namespace nv
