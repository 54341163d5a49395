/*
 * Builds a modal window that plots a sound file's envelope and lets the user set a play section on
 * it. Run opens the player on the cue's file, gives the plot the file length and the box width,
 * and starts the background scan. It then runs the dialog while a 100 ms timer redraws an
 * off-screen image from the scan's columns and the plot's markers. Mouse events on the box reach
 * the plot through the event filter. The plot calls back on start and stop changes, which go on to
 * the editor and to the player's section.
 */
#include "app/ui/WaveformDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "support/Conversions.h"

namespace nv {

namespace {

// Auto-default is off so that Enter pressed in the dialog does not click whichever button has
// focus.
QPushButton* Button(const QString& caption, const QString& hint, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

// A narrow arrow button: the colour name goes into a style sheet with black text, and the width is
// fixed at 28 pixels.
QPushButton* Step(const QString& caption, const QString& hint, const char* colour, QWidget* parent) {
    QPushButton* b = Button(caption, hint, parent);
    b->setStyleSheet(QStringLiteral("background-color: %1; color: black;").arg(QLatin1String(colour)));
    b->setFixedWidth(28);
    return b;
}

}  // namespace

WaveformDialog::WaveformDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tfileplot"));
    setWindowTitle(QStringLiteral("Plot"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    box_ = new QWidget(this);
    box_->setObjectName(QStringLiteral("PB"));
    box_->setFixedSize(kBoxWidth, kBoxHeight);
    box_->setToolTip(QStringLiteral("Left button for Start, Right for Stop"));
    // The paint case in eventFilter covers the whole box with the back buffer, so Qt need not
    // clear it first.
    box_->setAttribute(Qt::WA_OpaquePaintEvent);
    // The dialog handles the box's paint and mouse events itself through eventFilter.
    box_->installEventFilter(this);
    backbuffer_ = QImage(kBoxWidth, kBoxHeight, QImage::Format_RGB32);
    backbuffer_.fill(Qt::black);

    QPushButton* test = Button(QStringLiteral("&Test"), QString(), this);
    QPushButton* mark = Button(QStringLiteral("&Mark"), QStringLiteral("Copy position to clipboard"), this);
    QPushButton* stop = Button(QStringLiteral("&Stop"), QString(), this);
    QPushButton* close = Button(QStringLiteral("&Close"), QStringLiteral("Save and Close"), this);
    test->setObjectName(QStringLiteral("btntest"));
    mark->setObjectName(QStringLiteral("btnMark"));
    stop->setObjectName(QStringLiteral("btnStop"));
    close->setObjectName(QStringLiteral("btnClose"));
    loop_ = new QCheckBox(QStringLiteral("Loop"), this);
    vamp_ = new QCheckBox(QStringLiteral("Vamp"), this);
    loop_->setObjectName(QStringLiteral("loopcheck"));
    vamp_->setObjectName(QStringLiteral("vampcheck"));
    QPushButton* startLeft = Step(QStringLiteral("<"), QStringLiteral("Set Start time"), "aqua", this);
    QPushButton* startRight = Step(QStringLiteral(">"), QStringLiteral("Set Start time"), "aqua", this);
    QPushButton* stopLeft = Step(QStringLiteral("<"), QStringLiteral("Set End time"), "yellow", this);
    QPushButton* stopRight = Step(QStringLiteral(">"), QStringLiteral("Set End time"), "yellow", this);
    startLeft->setObjectName(QStringLiteral("startleft"));
    startRight->setObjectName(QStringLiteral("startright"));
    stopLeft->setObjectName(QStringLiteral("stopleft"));
    stopRight->setObjectName(QStringLiteral("stopright"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(box_, 0, 0, 1, 1, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{startLeft, startRight, test, mark, stop, loop_, vamp_,
                                                      close, stopLeft, stopRight})
        row->addWidget(w);
    layout->addLayout(row, 1, 0);

    connect(test, &QPushButton::clicked, this, [this] { Test(); });
    connect(stop, &QPushButton::clicked, this, [this] { player_.Stop(); });
    connect(mark, &QPushButton::clicked, this, [this] { MarkClicked(); });
    connect(close, &QPushButton::clicked, this, [this] { CloseClicked(); });
    connect(startLeft, &QPushButton::clicked, this, [this] { plot_.StepStart(-1); });
    connect(startRight, &QPushButton::clicked, this, [this] { plot_.StepStart(+1); });
    connect(stopLeft, &QPushButton::clicked, this, [this] { plot_.StepStop(-1); });
    connect(stopRight, &QPushButton::clicked, this, [this] { plot_.StepStop(+1); });
    // clicked is not emitted by setChecked, so the calls in Run do not mark the plot modified. A
    // user click re-sends the section with the new loop flag.
    connect(loop_, &QCheckBox::clicked, this, [this] {
        plot_.SetModified();
        player_.SetSection(plot_.Start(), plot_.Stop(), loop_->isChecked());
    });
    connect(vamp_, &QCheckBox::clicked, this, [this] { plot_.SetModified(); });

    plot_.onStartWritten = [this](double s) {
        if (onStartTime) onStartTime(WaveformPlot::SecondsText(s));
    };
    // Stop changes also move the end of the player's section, through StopMoved.
    plot_.onStopChanged = [this](double s) { StopMoved(s); };
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { Redraw(); });
}

std::optional<WaveformDialog::Result> WaveformDialog::Run(const Cue& cue) {
    // The dialog is reused across runs, so the flag left by the previous run is cleared.
    closedWithResult_ = false;
    if (!player_.Open(cue.file, cue.device, cue.speakers)) {
        if (onMessage) onMessage(QStringLiteral("Plot"), QStringLiteral("Can't play file"));
        return std::nullopt;
    }
    plot_.Open(player_.Length(), kBoxWidth, StrToFloatSafe(cue.startTime), StrToFloatSafe(cue.stopTime));
    // The scan gets the plot's column count and seconds per pixel, so each scanned column lines up
    // with one x of the box.
    scan_.Start(cue.file, plot_.Columns(), plot_.SecondsPerPixel());
    loop_->setChecked(cue.loop);
    vamp_->setChecked(cue.vamp);
    player_.SetSection(plot_.Start(), plot_.Stop(), cue.loop);
    if (parentWidget()) move(parentWidget()->geometry().topLeft() + QPoint(-25, 200));
    Redraw();
    timer_.start();
    exec();
    // Runs after every way out of exec (Close, Escape, the title bar). It stops the timer before
    // the scan and the player.
    CleanUp();
    // Only CloseClicked sets the flag, so closing by the title bar also yields nothing.
    if (!closedWithResult_) return std::nullopt;
    return Result{WaveformPlot::SecondsText(plot_.Start()), WaveformPlot::SecondsText(plot_.Stop()),
                  loop_->isChecked(), vamp_->isChecked()};
}

// The new stop goes to the editor as text. The player's section ends at the passed seconds, with
// the current loop setting.
void WaveformDialog::StopMoved(double seconds) {
    if (onStopTime) onStopTime(WaveformPlot::SecondsText(seconds));
    player_.SetSection(plot_.Start(), seconds, loop_->isChecked());
}

void WaveformDialog::Test() {
    plot_.ClearMark();
    player_.SetSection(plot_.Start(), plot_.Stop(), loop_->isChecked());
    int error = 0;
    if (!player_.Play(plot_.Start(), error) && onMessage)
        onMessage(QStringLiteral("Plot"), QStringLiteral("Error code: %1").arg(error));
}

void WaveformDialog::MarkClicked() {
    // A negative position, which Redraw treats as none, is raised to 0: with Position -1 the mark
    // and the clipboard get SecondsText(0).
    const double at = std::max(player_.Position(), 0.0);
    plot_.SetMark(at);
    QApplication::clipboard()->setText(WaveformPlot::SecondsText(at));
}

void WaveformDialog::CloseClicked() {
    closedWithResult_ = true;
    accept();
}

void WaveformDialog::CleanUp() {
    timer_.stop();
    scan_.Stop();
    player_.Close();
}

void WaveformDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closedWithResult_ = false;
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool WaveformDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Paint: {
            QPainter p(box_);
            p.drawImage(0, 0, backbuffer_);
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            // Other buttons are swallowed too. The x is truncated to whole pixels, and the flag
            // tells the plot whether it was the right button.
            if (m->button() == Qt::LeftButton || m->button() == Qt::RightButton)
                plot_.Press(static_cast<int>(m->position().x()), m->button() == Qt::RightButton);
            return true;
        }
        // Without mouse tracking the box receives moves only while a button is held.
        case QEvent::MouseMove:
            plot_.Move(static_cast<int>(static_cast<QMouseEvent*>(event)->position().x()));
            return true;
        case QEvent::MouseButtonRelease:
            plot_.Release();
            return true;
        default:
            return QDialog::eventFilter(watched, event);
    }
}

void WaveformDialog::Redraw() {
    backbuffer_.fill(Qt::black);
    QPainter p(&backbuffer_);
    // 201 / 2 gives 100, so each half of the plot is at most 100 pixels tall.
    const int centre = kBoxHeight / 2;
    p.setPen(QColor(0, 255, 0));
    for (int x = 0; x < scan_.Columns(); ++x) {
        // Levels are scaled from 32768 to the half height: 16384 * 100 / 32768 = 50 pixels. The
        // left level is drawn upward and the right level downward from 2 pixels below the centre.
        const int up = scan_.Left(x) * centre / 32768;
        const int down = scan_.Right(x) * centre / 32768;
        if (up > 0) p.drawLine(x, centre, x, centre - up);
        if (down > 0) p.drawLine(x, centre + 2, x, centre + 2 + down);
    }
    // Text offsets grow with the screen: at 144 dpi the scale is 1.5, so the stop label's offset
    // of 24 becomes 36.
    const double scale = logicalDpiY() / 96.0;
    QFont bold = p.font();
    bold.setBold(true);
    p.setFont(bold);
    const auto marker = [&](double seconds, QColor colour, int height) {
        const int x = plot_.XOf(seconds);
        p.setPen(colour);
        p.drawLine(x, 0, x, kBoxHeight);
        // The time reads right of its line, or left of it where the box ends.
        const QString text = WaveformPlot::SecondsText(seconds);
        const int textWidth = p.fontMetrics().horizontalAdvance(text);
        // For example, with x = 450 and a 40-pixel text, 450 + 2 + 40 = 492 passes 476, so the
        // text starts at max(450 - 2 - 40, 0) = 408.
        const int textX = x + 2 + textWidth > kBoxWidth ? std::max(x - 2 - textWidth, 0) : x + 2;
        // Adding the ascent puts the top of the text, not its baseline, at the row offset.
        p.drawText(textX, static_cast<int>(height * scale) + p.fontMetrics().ascent(), text);
    };
    // Each marker has its own text row: play position 0, start 12, stop 24 and mark 36, all times
    // the DPI scale.
    marker(plot_.Start(), QColor(0, 255, 255), 12);
    marker(plot_.Stop(), QColor(255, 255, 0), 24);
    const double at = player_.Position();
    if (at >= 0) marker(at, Qt::white, 0);
    if (plot_.HasMark()) marker(plot_.Mark(), QColor(0, 255, 0), 36);
    p.setPen(QColor(0, 255, 0));
    const QString length = plot_.LengthText();
    // The length is centred horizontally, with its baseline 15 scaled pixels above the bottom
    // edge.
    p.drawText((kBoxWidth - p.fontMetrics().horizontalAdvance(length)) / 2,
               kBoxHeight - static_cast<int>(15 * scale), length);
    // The painter is ended before update, so the image is complete when the paint event copies it.
    p.end();
    box_->update();
}

}  // namespace nv
