#pragma once
// A QCoreApplication for tests that run nested event loops (chain waits, socket notifiers).
#include "TestEventLoop.h"

namespace nv::test {

class CommandTestApp : public TestApplication {
  public:
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
        return test::PumpUntil(done, timeoutMs);
    }
};

}  // namespace nv::test
