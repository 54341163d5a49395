#pragma once
// The window's time code display: the current time code, its source and its state (locked,
// freewheel, lost, stopped), coloured so the state reads from across the desk. Hidden while no
// time code source is set. It reads the show's status ten times a second and changes nothing.
//
// Threads: main thread only.
#include <QLabel>
#include <functional>

#include "app/core/TimecodeControl.h"

class QTimer;

namespace nv {

class TimecodeDisplay : public QLabel {
  public:
    TimecodeDisplay(std::function<TimecodeStatus()> status, QWidget* parent = nullptr);

    // Reads the status now (the timer does it every 100 ms).
    void Refresh();

  private:
    std::function<TimecodeStatus()> status_;
    QTimer* timer_ = nullptr;
};

}  // namespace nv
