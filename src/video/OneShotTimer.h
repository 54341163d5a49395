#pragma once
// A one-shot timer behind an interface, so that the watchdog is tested without waiting for it.
//
// Threads: main thread only; onTimeout runs there.
#include <QTimer>
#include <functional>

namespace nv::video {

class OneShotTimer {
  public:
    virtual ~OneShotTimer() = default;
    // (Re)starts a full period.
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    std::function<void()> onTimeout;
};

class QtOneShotTimer : public OneShotTimer {
  public:
    QtOneShotTimer();
    void Start(int ms) override;
    void Stop() override { timer_.stop(); }
    bool Active() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

}  // namespace nv::video
