/*
 * Finds the engine's output device that reaches PulseAudio. It starts a real-device engine, scans
 * device numbers from 1 upward until `GetDeviceInfo` fails, keeps the first device whose driver is
 * PulseAudio or PipeWire, then shuts the engine down again.
 */
#include "PulseDevice.h"

#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"

namespace nv::test {

std::pair<int, QString> PulseDevice() {
    audio::EngineOptions o;
    o.realDevices = true;
    audio::ResetEngine(o);
    std::pair<int, QString> found{0, QString()};
    audio::DeviceInfo info;
    for (audio::DWORD d = 1; audio::GetDeviceInfo(d, &info); ++d) {
        const QString driver = QString::fromUtf8(info.driver ? info.driver : "");
        // The check on `found.first` keeps the first match; a null driver or name reads as empty.
        if (found.first == 0 && (driver == QLatin1String("PulseAudio") || driver == QLatin1String("PipeWire")))
            found = {static_cast<int>(d), QString::fromUtf8(info.name ? info.name : "")};
    }
    audio::ShutdownEngine();
    return found;
}

}  // namespace nv::test
