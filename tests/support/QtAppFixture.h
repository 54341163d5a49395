#pragma once
// Tests that need a Qt event loop on the test thread. A QCoreApplication is made for each test unless
// one already exists, and the event loop is run for a while or until something has happened.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

namespace nv::test {

class QtAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

    // Processes events for about `ms` milliseconds.
    static void PumpFor(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Processes events until `done` is true or `timeoutMs` has passed; returns `done()`.
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs)
            PumpFor(5);
        return done();
    }

  private:
    inline static int argc_ = 1;
    inline static char name_[] = "nv_support_tests";
    inline static char* argv_[] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

}  // namespace nv::test
