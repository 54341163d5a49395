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
        const QString name = QString::fromUtf8(info.name ? info.name : "");
        if (name == QLatin1String("pulse") || (found.first == 0 && name == QLatin1String("default")))
            found = {static_cast<int>(d), name};
    }
    audio::ShutdownEngine();
    return found;
}

}  // namespace nv::test
