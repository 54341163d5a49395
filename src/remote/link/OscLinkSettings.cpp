/*
 * Builds an OscLinkSettings from the stored program settings: the receiver port, base address,
 * send destination and command-reply destination are each read by key, while indicatorHideMs keeps
 * its default.
 */
#include "remote/link/OscLinkSettings.h"

#include "cuelist/Settings.h"

namespace nv {

OscLinkSettings OscLinkSettings::Read(const Settings& settings) {
    OscLinkSettings out;
    settings.Read([&out](const SettingsAccess& s) {
        out.OSCListen = s.ReadInt(SettingKey::OSCListen);
        out.OSCAddress = s.ReadString(SettingKey::OSCAddress);
        out.OSCHost = s.ReadString(SettingKey::OSCHost);
        out.OSCSend = s.ReadInt(SettingKey::OSCSend);
        out.X32Host = s.ReadString(SettingKey::X32Host);
        out.X32Port = s.ReadInt(SettingKey::X32Port);
    });
    return out;
}

}  // namespace nv
