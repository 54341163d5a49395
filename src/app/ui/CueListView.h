#pragma once
// The cue list grid of the main window (`Cuelist`): one row per cue, six columns (line number,
// colour strip, name, time, time left, hot key label with status picture), drawn from a CueGrid.
// It only draws and reports: the highlight, colours and texts are the show logic's, written into
// the grid, and clicks go out as signals for the main window to act on.
//
// The widget measures itself into CueGrid::metrics (size, scroll bar, row height, text widths in
// the list font) and lays out the columns with the grid's name-column rule whenever its size,
// font or row count changes.
//
// Keys are not handled here: they travel on to the main window, which previews every key.
//
// Threads: main thread only.
#include <QTableView>
#include <cstdint>
#include <memory>

namespace nv {

class CueGrid;
class CueGridModel;
class CueCellDelegate;
class StatusPictures;

class CueListView : public QTableView {
    Q_OBJECT

  public:
    static constexpr int kDesignRowHeight = 24;

    // The grid must outlive the view; the view installs itself as the grid's listener. Sizes are
    // scaled for the screen density known at construction (see SetDpi).
    explicit CueListView(CueGrid& grid, QWidget* parent = nullptr);
    ~CueListView() override;

    // Screen density in dots per inch: scales the row height, the layout margins and the status
    // pictures.
    void SetDpi(int dpi);
    int Dpi() const { return dpi_; }

    // The cue list font: the row height becomes round(font pixel height × 1.8), never below the
    // design row height, and the column widths are measured again.
    void SetListFont(const QFont& font);
    int DefaultRowHeight() const { return rowHeight_; }
    // Width in pixels of `text` drawn in the list font.
    int GetTextWidth(const QString& text) const;

    // The run modes "Theatre" and "Laptop/Theater" hide the line numbers.
    void SetLineNumbersHidden(bool hidden);
    bool LineNumbersHidden() const { return lineNumbersHidden_; }

    // Background (0xRRGGBB) of cells that have no colour of their own; the colour scheme sets it.
    void SetListBackground(std::uint32_t rgb);
    // The standby row's colours (the selected row, the next cue to fire).
    void SetStandbyColours(const QColor& text, const QColor& background, const QColor& bar);
    // What an empty list says, in its middle: how to get a show or a first cue.
    void SetEmptyText(const QString& text);
    QString EmptyText() const { return emptyText_; }

    // Measures the list into the grid's metrics and lays the columns out: the name column takes
    // what the others leave, less the scroll bar when the rows overflow the list.
    void ReDraw();

    // The selected row (-1 when none); selecting moves no highlight and emits nothing.
    int Row() const;
    void SelectRow(int row);
    // The first visible row.
    int TopRow() const;
    void SetTopRow(int row);

    const StatusPictures& Pictures() const { return *pictures_; }
    CueGridModel& Model() { return *model_; }

  signals:
    // A left click on a row, without Shift.
    void rowClicked(int row);
    // A left click with Shift held: the group runs from the highlighted row to `row`.
    void shiftClicked(int row);
    void rowDoubleClicked(int row);
    // The right button was released over a row.
    void rowRightClicked(int row, bool shiftHeld);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void UpdateRowHeight();
    int StatusColumnWidth() const;

    CueGrid& grid_;
    CueGridModel* model_;
    CueCellDelegate* delegate_;
    std::unique_ptr<StatusPictures> pictures_;
    int dpi_;
    int rowHeight_ = kDesignRowHeight;
    bool lineNumbersHidden_ = false;
    int pressRow_ = -1;
    bool pressShift_ = false;
    bool swallowRelease_ = false;  // the release that ends a double click is no second click
    QString emptyText_;
    QColor standbyText_, standbyBackground_, standbyBar_;
};

}  // namespace nv
