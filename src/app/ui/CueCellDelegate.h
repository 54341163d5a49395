#pragma once
// Draws one cell of the cue list: its own background (or the list's), its text in its own colour
// and, in the status column, the status picture beside the hot key label. The selection and the
// focus frame are never drawn; the program paints its own highlight into the cells.
//
// Threads: main thread only.
#include <QColor>
#include <QStyledItemDelegate>

namespace nv {

class StatusPictures;

class CueCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int kStatusColumn = 5;
    static constexpr int kLineNumberColumn = 0;
    static constexpr int kPictureGap = 2;  // between hot key label and picture

    // `pictures` must outlive the delegate and may be replaced with SetPictures.
    CueCellDelegate(const StatusPictures* pictures, QObject* parent = nullptr);

    void SetPictures(const StatusPictures* pictures) { pictures_ = pictures; }
    // Background of cells without a colour of their own.
    void SetListBackground(const QColor& c) { listBackground_ = c; }
    QColor ListBackground() const { return listBackground_; }
    // The standby row (the next cue to fire) is drawn in colours of its own with a bar at its
    // left edge and a mark in its line number; -1: none.
    void SetStandby(int row, const QColor& text, const QColor& background, const QColor& bar) {
        standbyRow_ = row;
        standbyText_ = text;
        standbyBackground_ = background;
        standbyBar_ = bar;
    }
    int StandbyRow() const { return standbyRow_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    const StatusPictures* pictures_;
    QColor listBackground_;
    int standbyRow_ = -1;
    QColor standbyText_, standbyBackground_, standbyBar_;
};

}  // namespace nv
