/*
 * Presents a CueGrid to Qt views as a flat six-column table model, reading every cell's text,
 * colours and picture from the grid at the moment a view asks. The constructor hooks the grid's
 * onReset and onCellChanged callbacks and the destructor clears them, so the grid pushes its
 * changes in and the model turns them into Qt signals. rows_ is the row count the views were last
 * told; GridReset compares it with the grid's new count to choose between a repaint of every cell
 * and a full model reset, and then always emits gridReset.
 */
#include "app/ui/CueGridModel.h"

#include <QColor>

namespace nv {
namespace {

// Forces the alpha byte to opaque, so a 0xRRGGBB value such as 0x336699 becomes the opaque colour
// 0xFF336699.
QColor ToColor(std::uint32_t rgb) {
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

// The line number, played, left and key columns are centred; the kind strip and the name column
// are left-aligned and centred vertically.
bool Centred(int col) {
    return col == 0 || col == 3 || col == 4 || col == 5;
}

}  // namespace

CueGridModel::CueGridModel(CueGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rows_(grid.RowCount()) {
    // The lambdas capture this, which is why the destructor must clear both callbacks.
    grid_.onReset = [this] { GridReset(); };
    grid_.onCellChanged = [this](int col, int row) { GridCellChanged(col, row); };
}

CueGridModel::~CueGridModel() {
    // Without this the grid would call into a destroyed model on its next change.
    grid_.onReset = nullptr;
    grid_.onCellChanged = nullptr;
}

int CueGridModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : rows_;
}

int CueGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kGridColumns;
}

QVariant CueGridModel::data(const QModelIndex& index, int role) const {
    // Checked against the grid's own count rather than rows_, since the grid may already have
    // shrunk before its reset notification reaches the model.
    if (!index.isValid() || index.row() >= grid_.RowCount() || index.column() >= kGridColumns) return {};
    const GridCell& cell = grid_.Cell(index.column(), index.row());
    switch (role) {
        case Qt::DisplayRole:
            return cell.text;
        case Qt::TextAlignmentRole:
            return Centred(index.column()) ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            // A cell without a colour gives an empty QVariant, so the view's default colour
            // applies.
            return cell.background ? QVariant(ToColor(*cell.background)) : QVariant();
        case Qt::ForegroundRole:
            return cell.foreground ? QVariant(ToColor(*cell.foreground)) : QVariant();
        case PictureRole:
            return cell.picture;
        default:
            return {};
    }
}

QVariant CueGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kGridColumns) return {};
    static const char* const captions[kGridColumns] = {"#", "", "Cue", "Played", "Left", "Key"};
    static const char* const hints[kGridColumns] = {
        "Cue line number", "Cue kind; the colour tells a playing (lime) or ended (blue) cue",
        "Cue call and description", "Time played while the cue runs",
        "Time left while the cue runs (its length when it is the next cue)", "Hot key and what the cue does by itself"};
    if (role == Qt::DisplayRole) return QString::fromLatin1(captions[section]);
    if (role == Qt::ToolTipRole) return QString::fromLatin1(hints[section]);
    // Only the name header is left-aligned; every other header is centred.
    if (role == Qt::TextAlignmentRole) return int(section == 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return {};
}

void CueGridModel::GridReset() {
    const int rows = grid_.RowCount();
    // Same count, for example 10 rows before and after: one dataChanged over all cells keeps the
    // selection and scroll. From 10 to 12 rows the model is reset instead.
    if (rows == rows_) {
        // A repaint of the same rows: keep the views' selection and scroll position.
        if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, kGridColumns - 1));
    } else {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    emit gridReset();
}

void CueGridModel::GridCellChanged(int col, int row) {
    // Drops changes to cells outside what the views know, such as a row the grid added before its
    // reset arrives.
    if (row < 0 || row >= rows_ || col < 0 || col >= kGridColumns) return;
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
}

}  // namespace nv
