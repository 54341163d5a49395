#pragma once
// What the cue list grid shows: six columns per cue row (line number, colour strip, name, time,
// time left, hot key label with status picture), each cell with its text, colours and picture.
// The show logic writes here; the window's grid widget only draws it and reports its size.
//
// Threads: main thread only.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace nv {

inline constexpr int kGridColumns = 6;

struct GridCell {
    QString text;
    std::optional<std::uint32_t> background;  // 0xRRGGBB; none = the grid's own colour
    std::optional<std::uint32_t> foreground;  // 0xRRGGBB; none = the grid's font colour
    int picture = -1;                         // status picture index 0..9, -1 = none
};

// Pixel sizes the view measures in its own font and at its own density.
struct GridMetrics {
    int listWidth = 0;
    int listHeight = 0;
    int scrollBarWidth = 17;
    int defaultRowHeight = 24;
    int lineNumberWidth = 0;           // width of "8888" in the list font
    std::array<int, 3> timeColumns{};  // widths of columns 3, 4 and 5
};

class CueGrid {
  public:
    int RowCount() const { return static_cast<int>(rows_.size()); }
    GridCell& Cell(int col, int row) { return rows_[row][col]; }
    const GridCell& Cell(int col, int row) const { return rows_[row][col]; }

    // Every row empty; listeners see one reset.
    void Reset(int rows);
    void Clear() { Reset(0); }

    // Tells listeners a cell changed after direct edits through Cell().
    void Changed(int col, int row);

    // While held, per-cell notifications are dropped and one reset is sent at the end.
    class Batch {
      public:
        explicit Batch(CueGrid& g) : g_(g) { ++g_.batchDepth_; }
        ~Batch() {
            if (--g_.batchDepth_ == 0 && g_.onReset) g_.onReset();
        }

      private:
        CueGrid& g_;
    };

    GridMetrics metrics;
    std::array<int, kGridColumns> columnWidths{};

    // Width of the name column: what the list leaves after the other columns, the line-number
    // column (unless hidden) and the scroll bar when the rows overflow the list.
    void FitNameColumn(bool lineNumbersHidden, int margin = 17, int overflowSlack = 8);

    std::function<void()> onReset;
    std::function<void(int col, int row)> onCellChanged;

  private:
    std::vector<std::array<GridCell, kGridColumns>> rows_;
    int batchDepth_ = 0;
};

}  // namespace nv
