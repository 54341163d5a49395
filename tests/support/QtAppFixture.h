#pragma once
// Tests that need a Qt event loop on the test thread: an application for each test unless one
// already exists, and the pumps of TestEventLoop.h.
#include <gtest/gtest.h>

#include <memory>

#include "TestEventLoop.h"

namespace nv::test {

class QtAppTest : public ::testing::Test {
  protected:
    void SetUp() override { app_ = std::make_unique<TestApplication>(); }
    void TearDown() override { app_.reset(); }

    static void PumpFor(int ms) { test::PumpFor(ms); }
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
        return test::PumpUntil(done, timeoutMs);
    }

  private:
    std::unique_ptr<TestApplication> app_;
};

}  // namespace nv::test
