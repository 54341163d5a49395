/*
 * Moves the main window's settings between the fields of MainSettings and the settings store. Load
 * reads each field and fills the window bounds from the design rectangle where no value is stored.
 * Save writes back a subset of the fields. It leaves the window bounds out unless the window is
 * normal, and writes the editor position only when one is known.
 */
#include "app/core/MainSettings.h"

#include <algorithm>
#include <climits>

#include "cuelist/Settings.h"

namespace nv {

using K = SettingKey;

void MainSettings::Load(const SettingsAccess& s, const QRect& design) {
    noBeep = s.ReadBool(K::NoBeep);
    logging = s.ReadInt(K::Logging);
    style = s.ReadString(K::Style);
    // Each bound falls back to the design rectangle on its own, so a stored width with no height
    // keeps the design height.
    bounds = QRect(s.ReadInt(K::Left, design.left()), s.ReadInt(K::Top, design.top()),
                   s.ReadInt(K::Width, design.width()), s.ReadInt(K::Height, design.height()));
    streamDeck = s.ReadInt(K::StreamDeck);
    playCaption = s.ReadInt(K::PlayCaption);
    clkColor = s.ReadInt(K::ClkColor);
    clock = s.ReadString(K::Clock);
    linked = s.ReadBool(K::Linked);
    autoOpen = s.ReadBool(K::AutoOpen);
    timerDir = s.ReadBool(K::TimerDir);
    // The dark colour is held in the field in another form than the store's, converted each way by
    // ListColoursToSetting and ListColoursFromSetting.
    darkColor = ListColoursToSetting(s.ReadDarkColor());
    setMVol = s.ReadBool(K::SetMVol);
    lastCueFile = s.ReadString(K::CueFileLast);
    keepAlive = s.ReadBool(K::KeepAlive);
    fadeDur = s.ReadInt(K::FadeDur);
    cueVolume = s.ReadInt(K::CueVolume);
    volumeCurve = s.ReadInt(K::VolumeCurve);
    cueType = s.ReadInt(K::CueType);
    advance = s.ReadInt(K::Advance);
    textColor = s.ReadInt(K::TextColor);
    bgndColor = s.ReadInt(K::BgndColor);
    speakers = s.ReadInt(K::Speakers);
    device = s.ReadInt(K::Device);
    deviceName = s.ReadString(K::DeviceName);
    midiInPort = s.ReadString(K::MidiInPort);
    midiOutPort = s.ReadString(K::MidiOutPort);
    midiChannel = s.ReadInt(K::MidiChannel);
    bumpWait = s.ReadInt(K::BumpWait);
    bufferLen = s.ReadInt(K::BufferLen);
    reminder = s.ReadBool(K::Reminder);
    restore = s.ReadBool(K::Restore);
    autoIncrement = s.ReadBool(K::AutoIncrement);
    autoIncVal = s.ReadInt(K::AutoIncVal);
    playKey = s.ReadInt(K::PlayKey);
    addPgDn = s.ReadBool(K::AddPgDn);
    s.ReadFont(font);
    videoPort = s.ReadString(K::VideoPort).toUpper();
    secondVideo = s.ReadString(K::SecondVideo).toUpper();
    netPort = s.ReadInt(K::NetPort);
    lightPort = s.ReadInt(K::LightPort);
    netVideo = s.ReadInt(K::NetVideo);
    syncPort = s.ReadString(K::SyncPort);
    runMode = s.ReadInt(K::Runmode);
    addControl = s.ReadBool(K::AddControl);
    autocolor = s.ReadBool(K::Autocolor);
    // The go guard is held to 0..5000 ms, so 9000 is read as 5000 and -10 as 0.
    goGuardMs = std::clamp(s.ReadInt(K::GoGuard), 0, 5000);
    jackPorts.clear();
    // A comma list such as "system:1, system:2" becomes two trimmed port names; empty parts
    // between adjacent commas are dropped.
    for (const QString& port : s.ReadString(K::JackPorts).split(QLatin1Char(','), Qt::SkipEmptyParts))
        jackPorts << port.trimmed();
    mruMax = s.ReadInt(K::MRUMax);
    recentFiles = s.ReadRecentFiles();
    allSpeakers = s.ReadBool(K::Allspeakers);
    bassLevel = s.ReadInt(K::BassLevel);
    masterLevel = s.ReadInt(K::MasterLevel);
    sendPlay = s.ReadBool(K::SendPlay);
    getPlay = s.ReadBool(K::GetPlay);
    syncUDP = s.ReadBool(K::SyncUDP);
    syncIP = s.ReadString(K::SyncIP);
    // INT_MIN marks an absent key, so the position counts as known only when both EditTop and
    // EditLeft are stored.
    editorPosKnown = s.ReadInt(K::EditTop, INT_MIN) != INT_MIN && s.ReadInt(K::EditLeft, INT_MIN) != INT_MIN;
    if (editorPosKnown) editorPos = QPoint(s.ReadInt(K::EditLeft, 0), s.ReadInt(K::EditTop, 0));
}

void MainSettings::Save(SettingsAccess& s, bool normalWindow) const {
    // Save writes fewer keys than Load reads; for example, Logging and FadeDur are read but not
    // written here.
    s.WriteRecentFiles(recentFiles);
    if (normalWindow) {
        s.WriteInt(K::Top, bounds.top());
        s.WriteInt(K::Left, bounds.left());
        s.WriteInt(K::Width, bounds.width());
        s.WriteInt(K::Height, bounds.height());
    }
    s.WriteInt(K::StreamDeck, streamDeck);
    s.WriteString(K::Style, style);
    s.WriteString(K::CueFileLast, lastCueFile);
    s.WriteInt(K::ClkColor, clkColor);
    s.WriteBool(K::AutoOpen, autoOpen);
    s.WriteBool(K::TimerDir, timerDir);
    s.WriteBool(K::Linked, linked);
    s.WriteBool(K::AddPgDn, addPgDn);
    s.WriteBool(K::AutoIncrement, autoIncrement);
    s.WriteBool(K::SendPlay, sendPlay);
    s.WriteBool(K::SyncUDP, syncUDP);
    s.WriteBool(K::GetPlay, getPlay);
    s.WriteDarkColor(ListColoursFromSetting(darkColor));
    s.WriteBool(K::KeepAlive, keepAlive);
    s.WriteBool(K::SetMVol, setMVol);
    s.WriteInt(K::MasterLevel, masterLevel);
    // Num Pad forces Enter as play key for as long as it is chosen; the operator's own choice
    // stays in the file.
    if (runMode != 2) s.WriteInt(K::PlayKey, playKey);
    s.WriteInt(K::VolumeCurve, volumeCurve);
    s.WriteString(K::MidiInPort, midiInPort);
    s.WriteString(K::MidiOutPort, midiOutPort);
    s.WriteString(K::SecondVideo, secondVideo);
    s.WriteInt(K::Runmode, runMode);
    s.WriteFont(font);
    s.WriteBool(K::Reminder, reminder);
    s.WriteInt(K::GoGuard, goGuardMs);
    // Written only while the position is known, so Save stores nothing from editorPos when Load
    // found no pair.
    if (editorPosKnown) {
        s.WriteInt(K::EditTop, editorPos.y());
        s.WriteInt(K::EditLeft, editorPos.x());
    }
    s.WriteBool(K::Restore, restore);
    s.WriteInt(K::PlayCaption, playCaption);
}

}  // namespace nv
