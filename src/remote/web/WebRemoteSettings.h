#pragma once
// The web remote's settings. In norvane.ini, section [Settings]:
//   WebRemotePort   the WebSocket port the page connects to (62002)
//   WebRemoteCheck  1: refuse connections without the page's key or from another site's page;
//                   0: accept every connection (a closed show network, older pages)
//   WebRemoteKey    the key the page's address carries; made once when missing and kept, so an
//                   address (or QR code) handed out stays good across restarts. Deleting the key
//                   makes a new one, which shuts out every address handed out before.
// The page's own HTTP port comes from velmori.ini ("Settings"/"Port", 8880).
//
// Threads: main thread (reads and writes the settings file).
#include <QString>

namespace nv::web {

struct WebRemoteSettings {
    static constexpr int kDefaultPort = 62002;

    int port = kDefaultPort;
    bool checkAccess = true;
    QString key;
    int pagePort = 8880;

    // Reads both files; stores a new key in norvane.ini when it has none (and the check is on).
    static WebRemoteSettings Read(const QString& settingsPath, const QString& velmoriIniPath);
};

}  // namespace nv::web
