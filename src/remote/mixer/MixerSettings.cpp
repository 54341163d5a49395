/*
 * Copies the mixer's host, port and channel range from their setting keys into a MixerSettings,
 * reading all four inside one Settings::Read callback.
 */
#include "remote/mixer/MixerSettings.h"

#include "cuelist/Settings.h"

namespace nv {

MixerSettings MixerSettings::Read(const Settings& settings) {
    MixerSettings out;
    settings.Read([&out](const SettingsAccess& s) {
        out.host = s.ReadString(SettingKey::MixerIP);
        out.port = s.ReadInt(SettingKey::MixerPort);
        out.start = s.ReadInt(SettingKey::MixerStart);
        out.end = s.ReadInt(SettingKey::MixerEnd);
    });
    return out;
}

}  // namespace nv
