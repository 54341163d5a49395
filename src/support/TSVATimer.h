#pragma once
// A timer whose period is kept by a worker thread on the steady clock, while every tick runs on the
// owner's thread (the thread this object lives in, normally the main thread). That owner thread needs
// a running Qt event loop (the main loop or a nested one such as Delay) for ticks to arrive.
//
// A tick is synchronous: the worker posts it to the owner thread and waits until the handler has
// run before it counts the next period, so a handler never overlaps itself. When the owner thread
// was busy for longer than a period, the missed ticks collapse into one late tick delivered at once,
// and the period continues from then: no burst of stale ticks.
//
// Threads: construct, destroy and use every member from the owner thread only. OnTimer runs on the
// owner thread. The destructor and SetEnabled(false) never wait for the owner thread, so they cannot
// deadlock against a tick waiting to be delivered; such a tick is dropped. A handler may disable,
// re-time or even delete its own timer.
#include <QObject>
#include <functional>
#include <memory>
#include <thread>

namespace nv {

// Priority of the worker thread, relative to the process's own priority.
enum class TimerThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

class TSVATimer : public QObject {
  public:
    explicit TSVATimer(QObject* owner = nullptr);
    ~TSVATimer() override;

    TSVATimer(const TSVATimer&) = delete;
    TSVATimer& operator=(const TSVATimer&) = delete;

    bool Enabled() const;
    // Enabling starts a fresh period from this moment; enabling an enabled timer changes nothing.
    // Disabling drops any tick not yet handled. An interval of 0 or less gives no ticks.
    void SetEnabled(bool enabled);

    int Interval() const;  // milliseconds, default 1000
    // A new value restarts the period of a running timer; the same value changes nothing.
    void SetInterval(int ms);

    TimerThreadPriority ThreadPriority() const;
    // Applied to the worker thread as a nice value. Raising it above the process's priority needs
    // privileges the program normally lacks; the request is then kept but has no effect.
    void SetThreadPriority(TimerThreadPriority priority);

    // Called with the timer as sender on every tick while enabled. Exceptions it throws are
    // swallowed and the timer goes on.
    std::function<void(TSVATimer&)> OnTimer;

  private:
    struct State;

    void Fire();
    static void Run(std::shared_ptr<State> state);
    static void Deliver(const std::shared_ptr<State>& state, unsigned long long generation,
                        unsigned long long serial);

    std::shared_ptr<State> state_;
    std::thread worker_;
};

}  // namespace nv
