#pragma once
// The engine's watchdog over its sound cards: every 100 ms it lets each device's back end check its
// output (Backend::Supervise: a lost output is noticed, time kept on a fallback clock, the output
// reopened with a back-off) and hands each reported change, once, to the notifier.
//
// Threads: one thread of its own. SetNotifier and State from any thread. The notifier runs on the
// watchdog thread: it should only hand the notice over to the thread that shows it.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/Types.h"

namespace audio {

class Device;

struct DeviceNotice {
    DWORD device = 0;
    DWORD state = DEVICE_STATE_OK;  // the device's state after the change
    std::string text;               // one line, naming the device
};

class DeviceWatchdog {
  public:
    using Notifier = std::function<void(const DeviceNotice&)>;

    // The devices outlive the watchdog.
    explicit DeviceWatchdog(const std::vector<std::unique_ptr<Device>>& devices);
    ~DeviceWatchdog();
    DeviceWatchdog(const DeviceWatchdog&) = delete;
    DeviceWatchdog& operator=(const DeviceWatchdog&) = delete;

    void SetNotifier(Notifier notifier);

  private:
    void Run();

    const std::vector<std::unique_ptr<Device>>& devices_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    Notifier notifier_;
    std::thread thread_;
};

}  // namespace audio
