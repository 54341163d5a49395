#pragma once
// A one-shot timer the test runs out by hand.
#include "video/OneShotTimer.h"

namespace nv::test {

class ManualTimer : public video::OneShotTimer {
  public:
    void Start(int ms) override {
        active_ = true;
        lastMs = ms;
        ++starts;
    }
    void Stop() override { active_ = false; }
    bool Active() const override { return active_; }
    void RunOut() {
        active_ = false;
        if (onTimeout) onTimeout();
    }
    int lastMs = 0;
    int starts = 0;

  private:
    bool active_ = false;
};

}  // namespace nv::test
