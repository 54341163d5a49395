#pragma once
// Runs the desktop program: splash, main window, the show's start-up, the event loop, shutdown.
#include <QApplication>
#include <QStringList>

#include "app/core/GuardedApplication.h"

namespace nv {

// Returns the process exit status.
int RunWindow(GuardedApplication<QApplication>& app, const QString& programPath,
              const QStringList& arguments);

}  // namespace nv
