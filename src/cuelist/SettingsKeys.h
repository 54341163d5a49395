#pragma once
// The keys of norvane.ini with their sections, types and defaults: the one list every reader and
// writer of the settings goes through. The list-like sections "RecentFiles" and "Speakers" are not
// single keys; Settings handles them.
#include <QString>
#include <array>
#include <cstddef>
#include <span>

namespace nv {

enum class SettingKey {
    // Section "Settings"
    NoBeep,
    Restore,
    Logging,
    Style,
    Top,
    Left,
    Width,
    Height,
    EditTop,
    EditLeft,
    StreamDeck,
    PlayCaption,
    ClkColor,
    Clock,
    Linked,
    AutoOpen,
    TimerDir,
    DarkColor,
    SetMVol,
    MasterLevel,
    KeepAlive,
    FadeDur,
    CueVolume,
    VolumeCurve,
    CueType,
    Advance,
    TextColor,
    BgndColor,
    Speakers,
    Device,
    DeviceName,
    Allspeakers,
    BassLevel,
    BufferLen,
    BumpWait,
    Reminder,
    AutoIncrement,
    AutoIncVal,
    PlayKey,
    AddPgDn,
    Runmode,
    Font,
    MidiInPort,
    MidiOutPort,
    MidiChannel,
    VideoPort,
    NetPort,
    SecondVideo,
    NetVideo,
    LightPort,
    SyncPort,
    SendPlay,
    GetPlay,
    SyncUDP,
    SyncIP,
    SyncPeer,   // the receiving machine a sending one prefers on its sync port (empty: any)
    LightPeer,  // the lighting program's address, preferred on the lighting port (empty: any)
    AddControl,
    Autocolor,
    GoGuard,
    JackPorts,
    MRUMax,
    Shadeon,
    OSCSend,
    OSCHost,
    OSCListen,
    X32Port,
    X32Host,
    OSCAddress,
    MixerPort,
    MixerIP,
    MixerStart,
    MixerEnd,
    // Section "DMX"
    DmxUSB,
    DmxArtPort,
    DmxSacn,
    DmxSacnUniverse,
    DmxSacnPriority,
    DmxSacnSourceName,
    DmxSacnCID,
    DmxSacnUnicast,
    DmxSacnInterface,
    // Section "MSC"
    MscDeviceId,
    MscCommandFormat,
    MscOutDeviceId,
    MscOutCommandFormat,
    // Section "Timecode"
    TimecodeSource,
    TimecodeFps,
    TimecodeLossFrames,
    TimecodeOnLoss,
    TimecodeFreewheelFrames,
    TimecodeLtcInput,
    TimecodeLtcChannel,
    TimecodeMtcOut,
    // Section "CueFile"
    CueFileLast,
};

enum class SettingType { Integer, Boolean, Text };

struct SettingDef {
    SettingKey key;
    const char* section;
    const char* name;
    SettingType type;
    // The default as the file would hold it ("1"/"0" for Booleans). Null for the window bounds and
    // the editor position, whose defaults come from the window at run time.
    const char* defaultText;

    bool hasStaticDefault() const { return defaultText != nullptr; }
    QString sectionName() const { return QString::fromLatin1(section); }
    QString keyName() const { return QString::fromLatin1(name); }
};

inline constexpr const char* kSectionSettings = "Settings";
inline constexpr const char* kSectionDmx = "DMX";
inline constexpr const char* kSectionMsc = "MSC";
inline constexpr const char* kSectionTimecode = "Timecode";
inline constexpr const char* kSectionCueFile = "CueFile";
inline constexpr const char* kSectionRecentFiles = "RecentFiles";
inline constexpr const char* kSectionSpeakers = "Speakers";

// The button-face system colour, the default background of new cues (Windows colour value).
inline constexpr int kButtonFaceColor = 0x00F0F0F0;

const SettingDef& SettingDefinition(SettingKey key);
std::span<const SettingDef> AllSettings();

}  // namespace nv
