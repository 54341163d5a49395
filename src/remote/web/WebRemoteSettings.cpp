/*
 * Reads the web remote's settings from the settings file and clamps the port. When the access
 * check is on but no key is stored, it makes a key, writes it back and logs if the file cannot be
 * saved. The page's own port comes from the second file.
 */
#include "remote/web/WebRemoteSettings.h"

#include "cuelist/Settings.h"
#include "remote/web/WebRemoteAccess.h"
#include "support/IniFile.h"
#include "support/Log.h"

namespace nv::web {

WebRemoteSettings WebRemoteSettings::Read(const QString& settingsPath, const QString& velmoriIniPath) {
    const QString section = QStringLiteral("Settings");
    WebRemoteSettings out;
    IniFile ini(settingsPath);
    out.port = ini.ReadInteger(section, QStringLiteral("WebRemotePort"), kDefaultPort);
    // A port outside 1..65535, such as 0 or 70000, falls back to the default instead of failing
    // the start.
    if (out.port <= 0 || out.port > 65535) out.port = kDefaultPort;
    out.checkAccess = ini.ReadBool(section, QStringLiteral("WebRemoteCheck"), true);
    out.key = ini.ReadString(section, QStringLiteral("WebRemoteKey"), QString()).trimmed();
    // With the check off, an empty key stays empty and nothing is written.
    if (out.checkAccess && out.key.isEmpty()) {
        out.key = NewAccessKey();
        ini.WriteString(section, QStringLiteral("WebRemoteKey"), out.key);
        // Without a stored key the address works until the program closes; say so.
        if (!ini.UpdateFile())
            Log(QStringLiteral("Web remote key not saved (") + ini.errorString() +
                QStringLiteral("): the page's address changes at the next start"));
    }
    out.pagePort = ReadVelmoriPort(velmoriIniPath);
    return out;
}

}  // namespace nv::web
