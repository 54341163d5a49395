#pragma once
// TRLed: a segmented bar meter ("LED" bar graph). A column (or row) of equal bars lit from the
// bottom (or the left) up to Position, in ColorLow below the break and ColorHi above it; unlit
// bars are drawn dimmed to a third of their colour. The cue editor shows a test's left and right
// levels on two of them.
//
// The bar rules live in LevelMeterBars; this widget keeps the values, applies the setters' rules
// and paints. Every setter that changes what is shown repaints.
//
// Threads: main thread only.
#include <QColor>
#include <QWidget>

#include "app/ui/LevelMeterBars.h"

namespace nv {

class TRLed : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kDefaultWidth = 25;
    static constexpr int kDefaultHeight = 152;

    // Vertical, 25 × 152, lime below a break at 35 %, red above, black background, bar pitch 5,
    // maximum 100, position 0.
    explicit TRLed(QWidget* parent = nullptr);

    QColor ColorLow() const { return colorLow_; }
    QColor ColorHi() const { return colorHi_; }
    QColor BackColor() const { return backColor_; }
    MeterOrientation Orientation() const { return bars_.orientation; }
    int MaxValue() const { return bars_.maxValue; }
    int BarSize() const { return bars_.barSize; }
    int Position() const { return bars_.position; }
    int BreakPos() const { return bars_.breakPos; }
    // Bars that fit the current size: (height − 2) div BarSize, or (width − 2) div BarSize when
    // horizontal.
    int BarCount() const { return Bars().Count(); }
    // Whether bar number i (1-based from the top of a vertical meter) is lit at the current
    // position.
    bool InPos(int i) const { return Bars().InPos(i); }
    // The bar rules at the current size and values.
    LevelMeterBars Bars() const;

    void SetBackColor(const QColor& c);
    void SetColorHi(const QColor& c);
    void SetColorLow(const QColor& c);
    void SetMaxValue(int v);
    // Taken when it differs and is below height − 4 (vertical) or below width − 4 (horizontal);
    // 0 is refused, as no bar has a pitch of nothing.
    void SetBarSize(int v);
    // Percent of the bars in the high colour; taken only below 155.
    void SetBreakPos(int v);
    // A change of direction swaps the width and the height.
    void SetOrientation(MeterOrientation o);
    // Taken only when not above MaxValue; a larger value leaves the meter where it was.
    void SetPosition(int v);

    QSize sizeHint() const override { return {kDefaultWidth, kDefaultHeight}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor colorLow_{0, 255, 0};
    QColor colorHi_{255, 0, 0};
    QColor backColor_{0, 0, 0};
    LevelMeterBars bars_;  // its width and height are taken from the widget when asked
};

}  // namespace nv
