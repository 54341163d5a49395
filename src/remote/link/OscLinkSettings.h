#pragma once
// The OSC ports and addresses the link works with, as plain values (read from norvane.ini at
// start-up and again after Set Defaults).
#include <QString>

namespace nv {

class Settings;

struct OscLinkSettings {
    int OSCListen = 50555;            // UDP port of the receiver, all interfaces
    QString OSCAddress = "/nvsound";  // base address of incoming messages
    QString OSCHost = "127.0.0.1";    // OSC command cues and the UDP play-button sync go here
    int OSCSend = 50550;
    QString X32Host = "127.0.0.1";  // OSC form of the command replies
    int X32Port = 50555;
    int indicatorHideMs = 2500;  // how long the "OSC" indicator stays after a datagram

    static OscLinkSettings Read(const Settings& settings);
};

}  // namespace nv
