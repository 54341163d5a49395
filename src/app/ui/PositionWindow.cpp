/*
 * A frameless tool window, kept on top, that holds a slider and a label. ShowAt loads a span into
 * the slider without emitting signals, then places and shows the window. Moving the slider updates
 * the label and calls onText; releasing it calls onRelease. Enter, leave and press events are
 * passed to the owner through the hover and click callbacks. Collapse animates the geometry down
 * to a point, then hides the window and restores its geometry for the next show.
 */
#include "app/ui/PositionWindow.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QSlider>
#include <QVBoxLayout>

namespace nv {

PositionWindow::PositionWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("Position"));
    setFixedSize(203, 58);
    setAutoFillBackground(true);
    QPalette p = palette();
    // The background is the palette's highlight colour.
    p.setColor(QPalette::Window, palette().color(QPalette::Highlight));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("JvxSlider1"));
    slider_->setTickPosition(QSlider::TicksBelow);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setStyleSheet(QStringLiteral("font-weight: bold; color: #FFFBF0;"));
    layout->addWidget(slider_);
    layout->addWidget(label_);
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        // Formatting follows span_.video from the last ShowAt.
        const QString text = PositionControl::Text(v, span_.video);
        label_->setText(text);
        if (onText) onText(text);
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (onRelease) onRelease(slider_->value());
    });
}

void PositionWindow::ShowAt(const PositionSpan& span, const QPoint& topCentre) {
    span_ = span;
    {
        // While blocked, setting the range and value emits no valueChanged, so onText does not
        // overwrite the main window's time-left label when the window appears.
        const QSignalBlocker quiet(slider_);
        // A negative range is clamped: a range of -5 gives a slider from 0 to 0.
        slider_->setRange(0, std::max(span.range, 0));
        slider_->setValue(span.value);
    }
    label_->setText(PositionControl::Text(span.value, span.video));
    // This restores the fixed size, because Collapse lowered the minimum size to animate.
    setFixedSize(203, 58);
    // The window is centred horizontally: with topCentre.x of 500 and a width of 203, the left
    // edge is at 399.
    move(topCentre.x() - width() / 2, topCentre.y());
    show();
    raise();
}

void PositionWindow::Collapse() {
    if (!isVisible()) return;
    const QRect from = geometry();
    // The animation belongs to the window and deletes itself when it stops.
    auto* shrink = new QPropertyAnimation(this, "geometry", this);
    shrink->setDuration(500);
    shrink->setStartValue(from);
    shrink->setEndValue(QRect(from.center(), QSize(1, 1)));
    // The fixed size would block shrinking below 203x58, so the minimum is lowered first.
    setMinimumSize(1, 1);
    connect(shrink, &QPropertyAnimation::finished, this, [this, from] {
        hide();
        // Geometry is restored only after hiding, so the next ShowAt starts from full size.
        setGeometry(from);
    });
    shrink->start(QAbstractAnimation::DeleteWhenStopped);
}

void PositionWindow::enterEvent(QEnterEvent* event) {
    if (onHover) onHover(true);
    QWidget::enterEvent(event);
}

void PositionWindow::leaveEvent(QEvent* event) {
    if (onHover) onHover(false);
    QWidget::leaveEvent(event);
}

void PositionWindow::mousePressEvent(QMouseEvent* event) {
    if (onClicked) onClicked();
    QWidget::mousePressEvent(event);
}

}  // namespace nv
