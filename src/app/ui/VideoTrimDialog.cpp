/*
 * Builds the video trim window around a VideoTrim model and its MpvTrimPreview: a painted panel
 * with the preview frame, the picture outline and four drag handles, three sliders for position,
 * start and end, and the step, test, pause and close buttons. Controls call into the model; the
 * model's onChanged calls Refresh, which rewrites every control from the model under the
 * refreshing_ flag so those writes are not sent back. While a handle is held, a 40 ms timer ticks
 * the model and repaints. RunTiming or RunShape lays the window out for its mode, loads the model
 * and runs the window modal.
 */
#include "app/ui/VideoTrimDialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/ui/MpvTrimPreview.h"
#include "editor/CueEditor.h"
#include "support/Log.h"

namespace nv {

namespace {

QPushButton* Button(const QString& caption, const char* name, const QString& hint, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    // Keeps Enter from pressing a button just because it has the focus.
    b->setAutoDefault(false);
    return b;
}

QPushButton* StepButton(const QString& caption, const char* name, const QString& hint, QWidget* parent) {
    QPushButton* b = Button(caption, name, hint, parent);
    b->setFixedWidth(28);
    return b;
}

QSlider* Bar(const char* name, const QString& hint, const char* thumb, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setToolTip(hint);
    // The range stays empty until Refresh sets it from the model's duration.
    s->setRange(0, 0);
    // A null thumb keeps the style's own handle; only the start and end bars get coloured ones.
    if (thumb)
        s->setStyleSheet(QStringLiteral("QSlider::handle:horizontal { background: %1; border: 1px solid gray;"
                                        " width: 10px; margin: -4px 0; }"
                                        "QSlider::groove:horizontal { height: 4px; background: #c0c0c0; }")
                             .arg(QLatin1String(thumb)));
    return s;
}

QLabel* Label(const char* name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(36);
    return l;
}

}  // namespace

VideoTrimDialog::VideoTrimDialog(CueEditor& editor, const QString& programFolder, QWidget* parent)
    : QDialog(parent), preview_(std::make_unique<MpvTrimPreview>()) {
    setObjectName(QStringLiteral("Tvideditor"));
    setWindowTitle(QStringLiteral("Video "));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // preview_ is already built by the initializer, so the model can take a reference to it.
    model_ = std::make_unique<VideoTrim>(editor.Form(), editor.State(), *preview_);
    handle_ = LoadHandle(programFolder);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("vidshow"));
    // The panel is painted whole by eventFilter, so Qt need not clear it first.
    panel_->setAttribute(Qt::WA_OpaquePaintEvent);
    panel_->setCursor(Qt::SizeAllCursor);
    // Without tracking, moves reach eventFilter only while a mouse button is held.
    panel_->setMouseTracking(false);
    panel_->installEventFilter(this);
    panelIndent_ = new QWidget(this);

    vidposition_ = Bar("vidposition", QStringLiteral("Timeline position"), nullptr, this);
    startTrackBar_ = Bar("startTrackBar", QStringLiteral("Start time"), "aqua", this);
    endTrackBar_ = Bar("endTrackBar", QStringLiteral("End time"), "yellow", this);
    vidstart_ = Label("vidstart", this);
    viddur_ = Label("viddur", this);
    viddur_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    vidnow_ = Label("vidnow", this);
    vidnow_->setAlignment(Qt::AlignCenter);
    startL_ = Label("startL", this);
    endL_ = Label("endL", this);
    endL_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    btntest_ = Button(QStringLiteral("&Test"), "btntest", QString(), this);
    btnStop_ = Button(QStringLiteral("&Pause"), "btnStop", QString(), this);
    btnMark_ = Button(QStringLiteral("&Step"), "btnMark", QStringLiteral("Step to next frame"), this);
    btnClose_ = Button(QStringLiteral("&Close"), "btnClose", QStringLiteral("Save and Close"), this);
    loopcheck_ = new QCheckBox(QStringLiteral("Loop"), this);
    loopcheck_->setObjectName(QStringLiteral("loopcheck"));
    QPushButton* startLeft =
        StepButton(QStringLiteral("<"), "startleft", QStringLiteral("Set Start time"), this);
    QPushButton* startRight =
        StepButton(QStringLiteral(">"), "startright", QStringLiteral("Set Start time"), this);
    QPushButton* stopLeft = StepButton(QStringLiteral("<"), "stopleft", QStringLiteral("Set End time"), this);
    QPushButton* stopRight =
        StepButton(QStringLiteral(">"), "stopright", QStringLiteral("Set End time"), this);

    auto* outer = new QVBoxLayout(this);
    auto* panelRow = new QHBoxLayout;
    panelRow->addWidget(panelIndent_);
    panelRow->addWidget(panel_);
    panelRow->addStretch(1);
    outer->addLayout(panelRow);
    auto* times = new QHBoxLayout;
    times->addWidget(vidstart_);
    times->addStretch(1);
    times->addWidget(vidnow_);
    times->addStretch(1);
    times->addWidget(viddur_);
    outer->addLayout(times);
    outer->addWidget(vidposition_);
    outer->addWidget(startTrackBar_);
    outer->addWidget(endTrackBar_);
    auto* markers = new QHBoxLayout;
    markers->addWidget(startL_);
    markers->addStretch(1);
    markers->addWidget(endL_);
    outer->addLayout(markers);
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{startLeft, startRight, btntest_, btnStop_, btnMark_,
                                                      loopcheck_, btnClose_, stopLeft, stopRight})
        buttons->addWidget(w);
    outer->addLayout(buttons);

    VideoTrim& m = *model_;
    // These lambdas hold the model by reference; model_ is only reset in the destructor, so the
    // reference lasts as long as the buttons can fire.
    connect(btntest_, &QPushButton::clicked, this, [&m] { m.Test(); });
    connect(btnStop_, &QPushButton::clicked, this, [&m] { m.PauseResume(); });
    connect(btnMark_, &QPushButton::clicked, this, [&m] { m.Step(); });
    connect(btnClose_, &QPushButton::clicked, this, [this] {
        model_->Close();
        // Set before accept so that Run returns true.
        closedWithResult_ = true;
        accept();
    });
    connect(startLeft, &QPushButton::clicked, this, [&m] { m.StepStart(-1); });
    connect(startRight, &QPushButton::clicked, this, [&m] { m.StepStart(+1); });
    connect(stopLeft, &QPushButton::clicked, this, [&m] { m.StepEnd(-1); });
    connect(stopRight, &QPushButton::clicked, this, [&m] { m.StepEnd(+1); });
    connect(loopcheck_, &QCheckBox::clicked, this, [&m](bool on) { m.SetLoop(on); });
    connect(startTrackBar_, &QSlider::valueChanged, this, [this](int v) {
        // Writes made by Refresh are skipped, so a model update does not echo back into the model.
        if (!refreshing_) model_->SetStart(v);
    });
    connect(endTrackBar_, &QSlider::valueChanged, this, [this](int v) {
        if (!refreshing_) model_->SetEnd(v);
    });
    connect(vidposition_, &QSlider::valueChanged, this, [this](int v) {
        if (!refreshing_) model_->SetPosition(v);
    });
    // Releasing the position slider passes its final value to GoPosition, after the SetPosition
    // calls made while it moved.
    connect(vidposition_, &QSlider::sliderReleased, this,
            [this] { model_->GoPosition(vidposition_->value()); });

    model_->onChanged = [this] { Refresh(); };
    // A new preview frame only schedules a repaint; PaintPanel reads the latest frame when it
    // runs.
    preview_->onFrame = [this] { panel_->update(); };
    Timer3_.setInterval(40);
    connect(&Timer3_, &QTimer::timeout, this, [this] {
        // Stops itself once TickHandles returns false; a press on a handle starts it again.
        if (!model_->TickHandles()) Timer3_.stop();
        panel_->update();
    });
}

VideoTrimDialog::~VideoTrimDialog() {
    // The model lets go of the preview's events before the preview goes.
    model_.reset();
}

QPixmap VideoTrimDialog::LoadHandle(const QString& programFolder) {
    const QString path = programFolder + QStringLiteral("/gdotsm.png");
    QPixmap picture;
    if (QFileInfo::exists(path) && picture.load(path)) return picture.scaled(8, 8);
    // Static, so the missing picture is logged once per process rather than once per dialog.
    static bool told = false;
    if (!told) {
        told = true;
        Log(
            QStringLiteral("The handle picture gdotsm.png was not found in the program folder; a dot is "
                           "drawn instead"));
    }
    QPixmap dot(8, 8);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(QColor(0, 255, 0));
    // Inset by half a pixel so the antialiased edge of the 7-pixel circle stays inside the 8 x 8
    // picture.
    p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    return dot;
}

void VideoTrimDialog::Layout(TrimMode mode) {
    // Sizes are designed for 96 dpi: at 144 dpi the timing panel becomes 384 x 216 and its indent
    // 116 x 1.5 - 9 = 165.
    const double scale = logicalDpiY() / 96.0;
    const bool timing = mode == TrimMode::Timing;
    const int w = static_cast<int>((timing ? kTimingWidth : kShapeWidth) * scale);
    const int h = static_cast<int>((timing ? kTimingHeight : kShapeHeight) * scale);
    panel_->setFixedSize(w, h);
    panelIndent_->setFixedWidth(static_cast<int>((timing ? kTimingLeft : kShapeLeft) * scale) - 9);
    // The preview renders at the panel's exact size.
    preview_->SetFrameSize(QSize(w, h));
    // Shape mode hides the sliders and time labels; the panel and buttons stay.
    for (QWidget* c : std::initializer_list<QWidget*>{vidposition_, startTrackBar_, endTrackBar_, vidstart_,
                                                      viddur_, vidnow_, startL_, endL_})
        c->setVisible(timing);
    setWindowTitle(timing ? QStringLiteral("Set Timing") : QStringLiteral("Set Shape"));
    // Resizes the window to fit the new panel size.
    adjustSize();
}

bool VideoTrimDialog::Run() {
    // Placed relative to the parent's top left corner, 25 pixels left and 200 down.
    if (parentWidget()) move(parentWidget()->geometry().topLeft() + QPoint(-25, 200));
    Refresh();
    exec();
    // A drag still running when the window closes must not keep ticking the model.
    Timer3_.stop();
    return closedWithResult_;
}

bool VideoTrimDialog::RunTiming(const QString& file) {
    // Cleared on each run because the same dialog is reused.
    closedWithResult_ = false;
    Layout(TrimMode::Timing);
    // The model needs the panel size that Layout just set, so Layout comes first.
    model_->ShowTiming(file, panel_->width(), panel_->height());
    return Run();
}

bool VideoTrimDialog::RunShape(const QString& currentVideo) {
    closedWithResult_ = false;
    Layout(TrimMode::Shape);
    // A false from ShowShape ends the call before the window opens.
    if (!model_->ShowShape(currentVideo, panel_->width(), panel_->height())) return false;
    return Run();
}

void VideoTrimDialog::reject() {
    // Discard runs before the dialog closes, so nothing is written back.
    model_->Discard();
    Timer3_.stop();
    closedWithResult_ = false;
    QDialog::reject();
}

void VideoTrimDialog::Refresh() {
    const VideoTrim& m = *model_;
    // Raised across every slider write, including those setRange makes by clamping, so the
    // valueChanged handlers ignore them.
    refreshing_ = true;
    // Ranges come first: setValue clamps to the current range, so a value past an older, shorter
    // range would be cut.
    for (QSlider* s : {vidposition_, startTrackBar_, endTrackBar_})
        s->setRange(0, m.Duration());
    startTrackBar_->setValue(m.Start());
    endTrackBar_->setValue(m.End());
    vidposition_->setValue(m.Position());
    refreshing_ = false;
    // StartText is static and does not depend on the model's state.
    vidstart_->setText(VideoTrim::StartText());
    viddur_->setText(m.DurationText());
    vidnow_->setText(m.NowText());
    startL_->setText(QString::number(m.Start()));
    endL_->setText(QString::number(m.End()));
    btnStop_->setText(m.PauseCaption());
    loopcheck_->setChecked(m.Loop());
    // The pause, step and loop controls follow one model flag together.
    for (QWidget* w : std::initializer_list<QWidget*>{btnStop_, btnMark_, loopcheck_})
        w->setEnabled(m.PlayControlsEnabled());
    panel_->update();
}

void VideoTrimDialog::PaintPanel(QPainter& p) const {
    p.fillRect(QRect(QPoint(0, 0), panel_->size()), Qt::black);
    const QImage& frame = preview_->Frame();
    // The frame is drawn only in timing mode; shape mode shows just the outline and handles on
    // black.
    if (model_->Mode() == TrimMode::Timing && !frame.isNull()) p.drawImage(0, 0, frame);
    const TrimHandles& h = model_->Handles();
    // The far edge of a handle is its last pixel, so the outline stays on the panel.
    const int s = TrimHandles::kSize - 1;
    // The outline runs round the outer corners of the four handles.
    const QPoint corners[] = {
        {h.At(1).left, h.At(1).top},
        {h.At(2).left + s, h.At(2).top},
        {h.At(3).left + s, h.At(3).top + s},
        {h.At(4).left, h.At(4).top + s},
    };
    p.setPen(QColor(0xFF, 0xFB, 0xF0));
    // Corner k comes from handle k, clockwise from top left; a handle 2 at left 300 gives a corner
    // x of 300 + kSize - 1.
    p.drawPolygon(corners, 4);
    // Handles are drawn after the outline, so they sit on top of it.
    for (int n = 1; n <= 4; ++n)
        p.drawPixmap(h.At(n).left, h.At(n).top, handle_);
}

QImage VideoTrimDialog::PanelPicture() const {
    // Paints into an off-screen image with the same code the screen uses, so the picture matches
    // what is shown.
    QImage image(panel_->size(), QImage::Format_RGB32);
    QPainter p(&image);
    PaintPanel(p);
    return image;
}

bool VideoTrimDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != panel_) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
        // Returning true keeps the panel's own paint from running after this one.
        case QEvent::Paint: {
            QPainter p(panel_);
            PaintPanel(p);
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            const QPoint at = m->position().toPoint();
            const int handle = model_->Handles().HandleAt(at.x(), at.y());
            // A right click, or a left click off every handle, releases any held handle instead.
            if (m->button() == Qt::LeftButton && handle > 0) {
                model_->PressHandle(handle);
                panel_->setToolTip(model_->Handles().Hint(handle));
                Timer3_.start();
            } else {
                model_->ReleaseHandles();
            }
            return true;
        }
        case QEvent::MouseMove: {
            // Every move is forwarded, and the model decides whether a handle is held.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            model_->MoveHandle(at.x(), at.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            // Read before ReleaseHandles, so the tooltip can name the handle just let go.
            const int dragged = model_->Handles().Dragging();
            // One last tick applies the final mouse position before the release.
            model_->TickHandles();
            model_->ReleaseHandles();
            if (dragged) panel_->setToolTip(model_->Handles().Hint(dragged));
            panel_->update();
            return true;
        }
        case QEvent::ToolTip: {
            // Each handle has its own hint: its number, or where it was dragged to.
            auto* help = static_cast<QHelpEvent*>(event);
            const int handle = model_->Handles().HandleAt(help->pos().x(), help->pos().y());
            panel_->setToolTip(handle ? model_->Handles().Hint(handle) : QString());
            // False lets Qt go on to show the tooltip text just set.
            return false;
        }
        default:
            return QDialog::eventFilter(watched, event);
    }
}

}  // namespace nv
