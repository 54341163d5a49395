#pragma once
// The settings the main window reads when it is created and writes back when it closes, held
// as plain values. The features that own a value change it here while the program runs; the
// close writes the close-time keys back in one access, so a feature that is not in use leaves
// its keys exactly as they were.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include "cuelist/CueKind.h"
#include "support/FontText.h"

namespace nv {

class SettingsAccess;

struct MainSettings {
    // Read in this order when the window is created.
    bool noBeep = true;
    bool restore = true;
    int logging = 0;
    QString style;
    QRect bounds;  // main window bounds in normal state
    int streamDeck = 0;
    int playCaption = 0;
    int clkColor = 65535;
    QString clock;
    bool linked = true;
    bool autoOpen = false;
    bool timerDir = false;
    int darkColor = 0;  // 0 light, 1 dark, 2 black
    bool setMVol = true;
    QString lastCueFile;
    bool keepAlive = true;
    int fadeDur = 10;
    int cueVolume = 80;
    int volumeCurve = 0;
    int cueType = 0;
    int advance = 0;
    int textColor = 0;
    int bgndColor = 0;
    int speakers = 0;
    int device = 1;
    QString deviceName;
    QString midiInPort;
    QString midiOutPort;
    int midiChannel = 1;
    int bumpWait = 16;
    int bufferLen = 0;
    bool reminder = true;
    bool autoIncrement = false;
    int autoIncVal = 1;
    int playKey = 13;
    bool addPgDn = false;
    FontSpec font;
    QString videoPort;
    int netPort = 5065;
    QString secondVideo;
    int netVideo = 5900;
    int lightPort = 0;
    QString syncPort;
    int runMode = 0;
    bool addControl = false;
    bool autocolor = false;
    int goGuardMs = 0;  // a second Play within this time is ignored; 0 = off
    QStringList jackPorts;  // "JackPorts": where a JACK output's ports connect (empty: playback ports)
    int mruMax = 8;
    QStringList recentFiles;
    bool allSpeakers = false;
    int bassLevel = 1;
    int masterLevel = 80;
    bool sendPlay = false;
    bool getPlay = false;
    bool syncUDP = true;
    QString syncIP;
    QPoint editorPos;  // cue editor position; (0,0) until known
    bool editorPosKnown = false;

    // `designBounds` stands in for window bounds the file does not hold.
    void Load(const SettingsAccess& ini, const QRect& designBounds);

    // The keys written at close. `normalWindow`: the window is neither maximised nor minimised,
    // so its bounds are worth keeping.
    void Save(SettingsAccess& ini, bool normalWindow) const;
};

// The kind code of the default cue type "CueType", which holds a position in the cue editor's kind
// list (0 "Sound", 2 "Video"), not a kind code.
inline QString KindOfCueType(int cueType) {
    return cueType == 2 ? Kind::Video : Kind::Sound;
}

}  // namespace nv
