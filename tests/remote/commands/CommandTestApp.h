#pragma once
// A QCoreApplication for tests that run nested event loops (chain waits, socket notifiers).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

namespace nv::test {

class CommandTestApp {
  public:
    CommandTestApp() {
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }

    // Runs events until `done` is true or `timeoutMs` has passed; returns `done()`.
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs) {
            QEventLoop loop;
            QTimer::singleShot(5, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return done();
    }

  private:
    inline static int argc_ = 1;
    inline static char name_[] = "nv_remote_command_tests";
    inline static char* argv_[] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

}  // namespace nv::test
