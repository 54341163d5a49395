/*
 * Holds the grid's rows of six cells and tells listeners of changes. `Reset` and `Changed` fire
 * their callbacks only while no `Batch` is alive; the last `Batch` to end sends a single reset.
 * `FitNameColumn` sets all column widths from the view's measured metrics.
 */
#include "cuelist/CueGrid.h"

namespace nv {

void CueGrid::Reset(int rows) {
    rows_.assign(static_cast<std::size_t>(rows), {});
    if (batchDepth_ == 0 && onReset) onReset();
}

void CueGrid::Changed(int col, int row) {
    if (batchDepth_ == 0 && onCellChanged) onCellChanged(col, row);
}

void CueGrid::FitNameColumn(bool lineNumbersHidden, int margin, int overflowSlack) {
    const auto& m = metrics;
    // Overflow uses the default row height: with height 24 and a 500-pixel list, 21 rows (504)
    // exceed 492 while 20 rows (480) do not.
    const bool overflow = RowCount() * m.defaultRowHeight > m.listHeight - overflowSlack;
    const int w = lineNumbersHidden ? margin : margin + m.lineNumberWidth;
    columnWidths[0] = lineNumbersHidden ? 0 : m.lineNumberWidth;
    columnWidths[1] = 12;
    columnWidths[3] = m.timeColumns[0];
    columnWidths[4] = m.timeColumns[1];
    columnWidths[5] = m.timeColumns[2];
    // For example, width 800, no overflow, margin 17 plus line numbers 40, and time columns of 70
    // each gives 800 − 57 − 210 = 533.
    columnWidths[2] = m.listWidth - (overflow ? m.scrollBarWidth : 0) - w - m.timeColumns[0] -
                      m.timeColumns[1] - m.timeColumns[2];
    if (columnWidths[2] < 0) columnWidths[2] = 0;
}

}  // namespace nv
