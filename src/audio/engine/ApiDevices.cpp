// Outputs that go away: their state and the notices of the engine's watchdog.
#include "audio/engine/ApiInternal.h"
#include "audio/engine/Audio.h"

namespace audio {

using namespace detail;

// Reports the backend's state even for a device that is not initialised; a number that names no
// device gives 0xFFFFFFFF (-1 as DWORD) with ERROR_DEVICE.
DWORD GetDeviceState(DWORD device) {
    Call call;
    Device* d = call.engine.GetDevice(static_cast<int>(device));
    if (!d) {
        SetError(ERROR_DEVICE);
        return static_cast<DWORD>(-1);
    }
    SetError(ERROR_OK);
    return d->GetBackend()->State();
}

void SetDeviceNotifier(std::function<void(DWORD device, DWORD state, const std::string& text)> notifier) {
    DeviceWatchdog* w = CurrentEngine().Watchdog();
    if (!w) return;
    // An empty function clears the watchdog's notifier rather than being wrapped, since calling an
    // empty std::function from the wrapper would throw.
    if (!notifier) {
        w->SetNotifier({});
        return;
    }
    w->SetNotifier(
        [notifier = std::move(notifier)](const DeviceNotice& n) { notifier(n.device, n.state, n.text); });
}

void SetJackConnections(const std::vector<std::string>& ports) {
    Engine& e = CurrentEngine();
    // The whole list is replaced at once under jackMutex.
    std::lock_guard<std::mutex> lock(e.jackMutex);
    e.jackConnections = ports;
}

}  // namespace audio
