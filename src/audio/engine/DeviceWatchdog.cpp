/*
 * Polls each device's back end every 100 ms on its own thread and passes every reported line,
 * prefixed with the device number and name, to the current notifier. The destructor sets quit_
 * under the mutex, wakes the thread and joins it.
 */
#include "audio/engine/DeviceWatchdog.h"

#include "audio/engine/Device.h"

namespace audio {

namespace {
constexpr auto kInterval = std::chrono::milliseconds(100);
}  // namespace

DeviceWatchdog::DeviceWatchdog(const std::vector<std::unique_ptr<Device>>& devices) : devices_(devices) {
    thread_ = std::thread([this] { Run(); });
}

DeviceWatchdog::~DeviceWatchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void DeviceWatchdog::SetNotifier(Notifier notifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    notifier_ = std::move(notifier);
}

void DeviceWatchdog::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        // Unlocked while polling, so SetNotifier and the destructor never wait on Supervise.
        lock.unlock();
        for (const auto& d : devices_) {
            for (std::string& text : d->GetBackend()->Supervise()) {
                DeviceNotice n;
                n.device = static_cast<DWORD>(d->Number());
                n.state = d->GetBackend()->State();
                n.text = "Output device " + std::to_string(d->Number()) + " (" + d->Name() + "): " + text;
                Notifier notify;
                {
                    std::lock_guard<std::mutex> l(mutex_);
                    // Copied under the lock and called outside it, so a notifier calling
                    // SetNotifier does not deadlock.
                    notify = notifier_;
                }
                if (notify) notify(n);
            }
        }
        lock.lock();
        // The predicate catches a quit_ set before the wait began.
        wake_.wait_for(lock, kInterval, [this] { return quit_; });
    }
}

}  // namespace audio
