#include "support/Delay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVector>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace nv {
namespace {

std::atomic<bool> gTerminating{false};

// The nested loops of the Delays now running, so that terminating can end them at once.
std::mutex gLoopsMutex;
QVector<QEventLoop*> gLoops;

}  // namespace

void SetApplicationTerminating(bool terminating) {
    gTerminating.store(terminating);
    if (!terminating) return;
    std::lock_guard lock(gLoopsMutex);
    // Queued, so that a loop of another thread is ended by its own thread.
    for (QEventLoop* loop : gLoops)
        QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
}

bool ApplicationTerminating() {
    return gTerminating.load() || QCoreApplication::closingDown();
}

void Delay(int ms) {
    if (ms <= 0 || ApplicationTerminating()) return;
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    {
        std::lock_guard lock(gLoopsMutex);
        gLoops.append(&loop);
    }
    // Checked again after registering: a terminate request in between would otherwise be missed.
    // exec() itself returns at once when the application's loop has been told to quit.
    if (!ApplicationTerminating()) {
        timer.start(ms);
        loop.exec();
    }
    std::lock_guard lock(gLoopsMutex);
    gLoops.removeOne(&loop);
}

bool DelayUntil(const std::function<bool()>& done, int ms, int stepMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= ms || ApplicationTerminating()) return false;
        Delay(stepMs);
    }
    return true;
}

}  // namespace nv
