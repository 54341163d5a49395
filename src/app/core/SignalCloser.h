#pragma once
// Turns SIGINT and SIGTERM into an orderly close on the main thread: the signal handler only
// writes a byte to a pipe, and the event loop runs the close once the step in progress (a load,
// a wait) has returned to it.
//
// Threads: construct and destroy on the main thread; one instance per process.
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace nv {

class SignalCloser {
  public:
    explicit SignalCloser(std::function<void()> onSignal);
    ~SignalCloser();

  private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace nv
