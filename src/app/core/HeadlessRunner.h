#pragma once
// Runs the show without a window: the same start-up, show and shutdown as the desktop window,
// with operator messages on standard error and the log. SIGINT and SIGTERM run the orderly close.
//
// Threads: main thread; the signal handler only writes one byte to a pipe that the event loop
// watches.
#include <QCoreApplication>
#include <QStringList>

#include "app/core/GuardedApplication.h"

namespace nv {

// Returns the process exit status.
int RunHeadless(GuardedApplication<QCoreApplication>& app, const QString& programPath,
                const QStringList& arguments);

}  // namespace nv
