/*
 * Turns SIGINT and SIGTERM into a queued close through a self-pipe. OnSignal writes one byte, and
 * a socket notifier on the read end drains the pipe and schedules the stored callback on the event
 * loop.
 */
#include "app/core/SignalCloser.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QTimer>

#include "support/Log.h"

namespace nv {
namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char b = 1;
    // The write end is non-blocking, so a full pipe drops the byte instead of blocking inside the
    // handler.
    [[maybe_unused]] auto n = ::write(gSignalPipe[1], &b, 1);
}

}  // namespace

SignalCloser::SignalCloser(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    // The pipe is created once per process and reused; if creation fails, no handlers are
    // installed.
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    notifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char buf[16];
        // Every pending byte is drained, so several signals give one activation.
        while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
        }
        LogIfEnabled(QStringLiteral("Closing on signal."));
        // A copy of the callback runs from a zero-delay timer, after this slot has returned.
        QTimer::singleShot(0, [f = onSignal_] { f(); });
    });
}

SignalCloser::~SignalCloser() {
    notifier_.reset();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

}  // namespace nv
