#pragma once
// Where the mixing desk listens and which of its input channels the mixer cues switch, as plain
// values (read from norvane.ini at start-up and again after Set Defaults).
#include <QString>

namespace nv {

class Settings;

struct MixerSettings {
    QString host = "127.0.0.1";  // "Mixer IP": an address or a host name
    int port = 10023;            // "Mixer Port"
    int start = 0;               // "Mixer Start": first channel of the switched range
    int end = 0;                 // "Mixer End": last channel; 0 = no range chosen yet

    static MixerSettings Read(const Settings& settings);
};

}  // namespace nv
