/*
 * Implements the TRLed widget. The widget stores the colours and a LevelMeterBars. Each setter
 * checks its rule, stores the value and calls update(). paintEvent fills the background, then asks
 * Bars() for each bar's rectangle, zone and lit state. Bars() adds the current widget size, so
 * resizing changes the bar count without any setter being called.
 */
#include "app/ui/LevelMeter.h"

#include <QPainter>

namespace nv {

TRLed::TRLed(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted each time, so Qt need not clear behind the meter first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kDefaultWidth, kDefaultHeight);
}

// bars_ never tracks the widget size itself, so width and height are copied in on every call.
LevelMeterBars TRLed::Bars() const {
    LevelMeterBars b = bars_;
    b.width = width();
    b.height = height();
    return b;
}

void TRLed::SetBackColor(const QColor& c) {
    backColor_ = c;
    update();
}

void TRLed::SetColorHi(const QColor& c) {
    colorHi_ = c;
    update();
}

void TRLed::SetColorLow(const QColor& c) {
    if (c == colorLow_) return;
    colorLow_ = c;
    update();
}

void TRLed::SetMaxValue(int v) {
    if (v == bars_.maxValue) return;
    bars_.maxValue = v;
    update();
}

void TRLed::SetBarSize(int v) {
    if (v <= 0) return;
    const bool vertical = bars_.orientation == MeterOrientation::Vertical;
    // A vertical meter refuses an unchanged pitch and a horizontal one takes it again. Either way
    // the pitch must stay below the span less 4: at the default height of 152, the largest pitch
    // is 147.
    const bool fits = vertical ? (v != bars_.barSize && v < height() - 4) : v < width() - 4;
    if (!fits) return;
    bars_.barSize = v;
    update();
}

void TRLed::SetBreakPos(int v) {
    if (v < 0 || v >= 155) return;
    bars_.breakPos = v;
    update();
}

void TRLed::SetOrientation(MeterOrientation o) {
    if (o == bars_.orientation) return;
    bars_.orientation = o;
    // The sizes swap: a 25 × 152 vertical meter becomes 152 × 25.
    resize(height(), width());
    update();
}

void TRLed::SetPosition(int v) {
    // With MaxValue 100, SetPosition(120) is ignored and the old level stays shown. A negative
    // value is taken; Percent later holds it to 0.
    if (v > bars_.maxValue) return;
    if (v == bars_.position) return;
    bars_.position = v;
    update();
}

void TRLed::paintEvent(QPaintEvent*) {
    // Qt already paints widgets through a back buffer, so the bars go straight onto the widget.
    QPainter p(this);
    p.fillRect(rect(), backColor_);
    const LevelMeterBars bars = Bars();
    const int count = bars.Count();
    // Bars are numbered from 1, the number Painted expects. An empty rectangle is skipped and
    // leaves background showing.
    for (int k = 1; k <= count; ++k) {
        const LevelMeterBars::Bar bar = bars.Painted(k);
        if (bar.rect.isEmpty()) continue;
        p.fillRect(bar.rect, LevelMeterBars::Colour(bar, colorLow_, colorHi_));
    }
}

}  // namespace nv
