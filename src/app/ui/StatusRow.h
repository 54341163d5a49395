#pragma once
// The window's status row: the latest notice (StatusNotices) on one line, coloured by its level, and
// the recent ones in a list behind a click. It never takes the focus and never waits for a click, so a
// peer that floods the program with faults cannot cover the window or hold the show.
//
// Threads: main thread only.
#include <QIcon>
#include <QWidget>

#include "support/StatusNotices.h"

class QLabel;
class QToolButton;

namespace nv {

class StatusRow : public QWidget {
    Q_OBJECT
  public:
    StatusRow(StatusNotices& notices, QWidget* parent = nullptr);
    ~StatusRow() override;

    // The text shown now (tests read it).
    QString Text() const;

  private:
    void Show(const StatusNotice& latest);
    void ShowRecent();
    QIcon LevelIcon(NoticeLevel level) const;

    StatusNotices& notices_;
    QLabel* line_ = nullptr;
    QToolButton* more_ = nullptr;
};

}  // namespace nv
