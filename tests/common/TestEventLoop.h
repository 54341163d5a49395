#pragma once
// A Qt application and event loop for tests that need one (sockets, timers, nested waits): the
// application is made when none exists yet and lives as long as the holder; the pumps run events
// on the test thread.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

namespace nv::test {

// Processes events for about `ms` milliseconds.
inline void PumpFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Processes events until `done` is true or `timeoutMs` has passed; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        PumpFor(5);
    return done();
}

class TestApplication {
  public:
    TestApplication() {
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    ~TestApplication() {
        // Objects deleted later by the code under test go before the application does.
        if (app_) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TestApplication(const TestApplication&) = delete;
    TestApplication& operator=(const TestApplication&) = delete;

  private:
    inline static int argc_ = 1;
    inline static char name_[] = "norvane_tests";
    inline static char* argv_[] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

}  // namespace nv::test
