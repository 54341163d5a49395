#pragma once
// The cue list grid as a Qt item model: six columns over the rows of a CueGrid. The grid is the
// source; this model only forwards its notifications to the views.
//
// Threads: main thread only.
#include <QAbstractTableModel>

#include "cuelist/CueGrid.h"

namespace nv {

class CueGridModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // The status picture index of a cell (int, -1 for none).
    static constexpr int PictureRole = Qt::UserRole + 1;

    // Installs itself as the grid's listener; the grid must outlive the model.
    explicit CueGridModel(CueGrid& grid, QObject* parent = nullptr);
    ~CueGridModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // "#", the kind strip, "Cue", "Time", "Left", "Key".
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    CueGrid& Grid() { return grid_; }

  signals:
    // The grid was refilled or repainted as a whole; layout rules that depend on the row count
    // must run again.
    void gridReset();

  private:
    void GridReset();
    void GridCellChanged(int col, int row);

    CueGrid& grid_;
    // What the views were last told; the grid has already changed by the time it notifies.
    int rows_ = 0;
};

}  // namespace nv
