/*
 * Shows the cue grid through a CueGridModel, with a CueCellDelegate drawing the cells and their
 * status pictures at the current screen density. ReDraw measures the widget and its font into the
 * grid's metrics, lets the grid fit the name column, and copies the grid's column widths back onto
 * the view. It runs on every resize, font or dpi change and every gridReset from the model. The
 * mouse handlers select rows themselves and report clicks only as signals, and the key handler
 * ignores every key so it reaches the parent.
 */
#include "app/ui/CueListView.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/ui/CueCellDelegate.h"
#include "app/ui/CueGridModel.h"
#include "app/ui/StatusPictures.h"
#include "cuelist/CueGrid.h"
#include "support/Dpi.h"

namespace nv {
namespace {

// The layout rule leaves this much beside the columns (borders), and lets the rows come this close
// to the bottom before it counts them as overflowing; both at 96 dpi.
constexpr int kLayoutMargin = 17;
// Both constants pass through ScaleForDPI before FitNameColumn sees them.
constexpr int kOverflowSlack = 8;
// For example a 16-pixel font gives lround(28.8) = 29 pixels per row, unless the scaled design
// height is larger.
constexpr double kRowHeightPerFontHeight = 1.8;

}  // namespace

CueListView::CueListView(CueGrid& grid, QWidget* parent)
    : QTableView(parent),
      grid_(grid),
      model_(new CueGridModel(grid, this)),
      pictures_(std::make_unique<StatusPictures>(ScreenDpi())),
      dpi_(ScreenDpi()) {
    // The delegate holds a plain pointer into pictures_, which the view owns; SetDpi hands it the
    // new set whenever pictures_ is replaced.
    delegate_ = new CueCellDelegate(pictures_.get(), this);
    setModel(model_);
    setItemDelegate(delegate_);

    // Column headers say what each column holds.
    horizontalHeader()->setHighlightSections(false);
    // Clicking a header sorts or selects nothing.
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Low minimum section sizes let the computed row heights and column widths apply exactly; a
    // column may even shrink to zero.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(0);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Per-item scrolling makes the vertical scroll bar's value a row index, which SetTopRow and
    // TopRow rely on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    // Tab leaves the list rather than stepping through its cells.
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setDragEnabled(false);

    // A refill can change the row count, and with it whether the scroll bar's width must come off
    // the name column.
    connect(model_, &CueGridModel::gridReset, this, &CueListView::ReDraw);
    // The row height goes into the grid's metrics, so it must be known before the first ReDraw.
    UpdateRowHeight();
    ReDraw();
}

CueListView::~CueListView() {
    // The model outlives the view's own teardown only as a child; drop the grid's listener first.
    setModel(nullptr);
    // Deleting the model clears the grid's callbacks before anything else tears down.
    delete model_;
}

void CueListView::SetDpi(int dpi) {
    // A nonpositive or unchanged density leaves everything as it is.
    if (dpi <= 0 || dpi == dpi_) return;
    dpi_ = dpi;
    pictures_ = std::make_unique<StatusPictures>(dpi_);
    // The old picture set was destroyed by the assignment above, so the delegate must receive the
    // new pointer.
    delegate_->SetPictures(pictures_.get());
    UpdateRowHeight();
    ReDraw();
}

void CueListView::SetListFont(const QFont& f) {
    setFont(f);
    UpdateRowHeight();
    ReDraw();
}

void CueListView::UpdateRowHeight() {
    // QFontInfo reports the font's actual pixel height, even for a font given in points.
    const int fontHeight = QFontInfo(font()).pixelSize();
    const int byFont = static_cast<int>(std::lround(fontHeight * kRowHeightPerFontHeight));
    // The larger of the two wins: a 20-pixel font gives 36.
    rowHeight_ = std::max(byFont, ScaleForDPI(kDesignRowHeight, dpi_));
    verticalHeader()->setDefaultSectionSize(rowHeight_);
}

int CueListView::GetTextWidth(const QString& text) const {
    return QFontMetrics(font()).horizontalAdvance(text);
}

void CueListView::SetLineNumbersHidden(bool hidden) {
    lineNumbersHidden_ = hidden;
    ReDraw();
}

void CueListView::SetListBackground(std::uint32_t rgb) {
    // The colour arrives as 0xRRGGBB and is made opaque, as in the model.
    delegate_->SetListBackground(QColor::fromRgb(QRgb(0xFF000000u | rgb)));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, delegate_->ListBackground());
    // Cells without a colour of their own take the grid's font colour, which follows the list's
    // background rather than the window style (a dark style would give light text on the light
    // list colours).
    const QColor text = qGray(rgb) < 128 ? QColor(0xFF, 0xFB, 0xF0) : QColor(Qt::black);
    pal.setColor(QPalette::Text, text);
    setPalette(pal);
    viewport()->update();
}

void CueListView::ReDraw() {
    // The grid's layout rule reads these metrics, so every field is written before FitNameColumn
    // runs.
    GridMetrics& m = grid_.metrics;
    m.listWidth = width();
    // Only the area under the header counts as list height.
    m.listHeight = height() - (horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0);
    m.scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m.defaultRowHeight = rowHeight_;
    // The sample strings size the line number column for four digits and each time column for six.
    m.lineNumberWidth = GetTextWidth(QStringLiteral("8888"));
    m.timeColumns = {GetTextWidth(QStringLiteral("888888")), GetTextWidth(QStringLiteral("888888")),
                     StatusColumnWidth()};
    grid_.FitNameColumn(lineNumbersHidden_, ScaleForDPI(kLayoutMargin, dpi_),
                        ScaleForDPI(kOverflowSlack, dpi_));

    // Column 0 is hidden outright as well, whatever width the grid gives it.
    setColumnHidden(0, lineNumbersHidden_);
    for (int col = 0; col < kGridColumns; ++col)
        setColumnWidth(col, grid_.columnWidths[col]);
}

int CueListView::StatusColumnWidth() const {
    // Room for "WWW", and never less than the widest hot key label beside its picture, which
    // would otherwise be cut off at larger fonts.
    const int pair = GetTextWidth(QStringLiteral("F12")) + CueCellDelegate::kPictureGap + pictures_->Size();
    return std::max(GetTextWidth(QStringLiteral("WWW")), pair);
}

void CueListView::resizeEvent(QResizeEvent* event) {
    // The base handler runs first so width() and height() already hold the new size.
    QTableView::resizeEvent(event);
    ReDraw();
}

int CueListView::Row() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void CueListView::SetStandbyColours(const QColor& text, const QColor& background, const QColor& bar) {
    standbyText_ = text;
    standbyBackground_ = background;
    standbyBar_ = bar;
    // Colours are stored for later SelectRow calls and applied at once to the row that is standby
    // now.
    delegate_->SetStandby(delegate_->StandbyRow(), text, background, bar);
    viewport()->update();
}

void CueListView::SetEmptyText(const QString& text) {
    if (text == emptyText_) return;
    emptyText_ = text;
    viewport()->update();
}

void CueListView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The empty-list text is drawn only when there are no rows and a text has been set.
    if (model_->rowCount() > 0 || emptyText_.isEmpty()) return;
    QPainter p(viewport());
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    p.setFont(f);
    p.setPen(palette().color(QPalette::Text));
    // The text is wrapped and centred within a 12-pixel inset at 1.2 times the list font's size.
    p.drawText(viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
}

void CueListView::SelectRow(int row) {
    // An out-of-range row changes nothing.
    if (row < 0 || row >= model_->rowCount()) return;
    const int old = delegate_->StandbyRow();
    delegate_->SetStandby(row, standbyText_, standbyBackground_, standbyBar_);
    // The old standby row is repainted across all its columns so its highlight clears.
    if (old >= 0 && old < model_->rowCount()) viewport()->update(visualRect(model_->index(old, 0)).united(visualRect(model_->index(old, kGridColumns - 1))));
    const QModelIndex i = model_->index(row, 2);
    // The current index goes on the name column, with the whole row selected.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(i, QAbstractItemView::EnsureVisible);
}

int CueListView::TopRow() const {
    // rowAt(0) is -1 when no row lies at the viewport's top; the result is clamped to 0.
    return model_->rowCount() == 0 ? 0 : std::max(0, rowAt(0));
}

void CueListView::SetTopRow(int row) {
    // The value is a row index under per-item scrolling; clamping keeps it within 0 and the last
    // row.
    verticalScrollBar()->setValue(std::clamp(row, 0, std::max(0, model_->rowCount() - 1)));
}

void CueListView::mousePressEvent(QMouseEvent* event) {
    // The row is selected on press, but the click is reported only on release, from this stored
    // row.
    pressRow_ = rowAt(event->position().toPoint().y());
    pressShift_ = event->modifiers().testFlag(Qt::ShiftModifier);
    if (pressRow_ >= 0) SelectRow(pressRow_);
    // Focus is taken explicitly because the base press handler is not called.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void CueListView::mouseMoveEvent(QMouseEvent* event) {
    // No drag selection: the selected row changes only through a click the program processes.
    event->accept();
}

void CueListView::mouseReleaseEvent(QMouseEvent* event) {
    const int row = pressRow_;
    // Cleared before any early return, so a later release never reports a stale row.
    pressRow_ = -1;
    event->accept();
    // Qt delivers press, release, double click, release: the first release already emitted
    // rowClicked, and this one ends the double click.
    if (swallowRelease_) {
        swallowRelease_ = false;
        return;
    }
    if (row < 0) return;
    // A left click reports the row pressed, even when the button is released over another row.
    if (event->button() == Qt::LeftButton) {
        if (pressShift_)
            emit shiftClicked(row);
        else
            emit rowClicked(row);
    } else if (event->button() == Qt::RightButton) {
        // A right click uses the row under the release point and selects it before reporting.
        const int under = rowAt(event->position().toPoint().y());
        if (under < 0) return;
        SelectRow(under);
        emit rowRightClicked(under, event->modifiers().testFlag(Qt::ShiftModifier));
    }
}

void CueListView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    const int row = rowAt(event->position().toPoint().y());
    if (event->button() != Qt::LeftButton || row < 0) return;
    // Marks the release that follows so it is not taken as another click.
    swallowRelease_ = true;
    emit rowDoubleClicked(row);
}

void CueListView::wheelEvent(QWheelEvent* event) {
    // One row per turn of the wheel, whatever the system's scroll setting; the selection stays.
    const int dy = event->angleDelta().y();
    // Any nonzero delta moves exactly one row: upward for a positive delta, downward for a
    // negative one.
    if (dy != 0) SetTopRow(TopRow() + (dy > 0 ? -1 : 1));
    event->accept();
}

void CueListView::keyPressEvent(QKeyEvent* event) {
    // Ignored keys travel on to the parent widget.
    event->ignore();
}

}  // namespace nv
