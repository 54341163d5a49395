/*
 * Holds the table that maps each SettingKey to its section, key name, type and default text, and
 * answers lookups from it. The table is a constexpr array indexed by the enum's value, so
 * SettingDefinition is a plain array access with no search. A compile-time check stops the build
 * if a row is missing, extra or out of place. AllSettings hands out the whole table for code that
 * walks every key. Defaults are kept as the text the file would hold, and a null default marks the
 * six window-position keys whose defaults are supplied at run time.
 */
#include "cuelist/SettingsKeys.h"

namespace nv {
namespace {

using K = SettingKey;
using T = SettingType;
// A short name for the "Settings" section, used by every row up to MixerEnd. The later rows name
// the DMX, MSC, Timecode and CueFile sections directly.
constexpr const char* S = kSectionSettings;

// In the order of SettingKey, so a key finds its row by index (checked below at compile time).
constexpr std::array kSettings{
    SettingDef{K::NoBeep, S, "NoBeep", T::Boolean, "1"},
    SettingDef{K::Restore, S, "Restore", T::Boolean, "1"},
    SettingDef{K::Logging, S, "Logging", T::Integer, "0"},
    SettingDef{K::Style, S, "Style", T::Text, "Charcoal Dark Slate"},
    SettingDef{K::Top, S, "Top", T::Integer, nullptr},
    SettingDef{K::Left, S, "Left", T::Integer, nullptr},
    SettingDef{K::Width, S, "Width", T::Integer, nullptr},
    SettingDef{K::Height, S, "Height", T::Integer, nullptr},
    SettingDef{K::EditTop, S, "EditTop", T::Integer, nullptr},
    SettingDef{K::EditLeft, S, "EditLeft", T::Integer, nullptr},
    SettingDef{K::StreamDeck, S, "StreamDeck", T::Integer, "0"},
    SettingDef{K::PlayCaption, S, "PlayCaption", T::Integer, "0"},
    SettingDef{K::ClkColor, S, "ClkColor", T::Integer, "65535"},
    SettingDef{K::Clock, S, "Clock", T::Text, "HH:mm:ss ampm"},
    SettingDef{K::Linked, S, "Linked", T::Boolean, "1"},
    SettingDef{K::AutoOpen, S, "AutoOpen", T::Boolean, "0"},
    SettingDef{K::TimerDir, S, "TimerDir", T::Boolean, "0"},
    SettingDef{K::DarkColor, S, "DarkColor", T::Integer, "0"},
    SettingDef{K::SetMVol, S, "SetMVol", T::Boolean, "1"},
    SettingDef{K::MasterLevel, S, "MasterLevel", T::Integer, "80"},
    SettingDef{K::KeepAlive, S, "KeepAlive", T::Boolean, "1"},
    SettingDef{K::FadeDur, S, "FadeDur", T::Integer, "10"},
    SettingDef{K::CueVolume, S, "CueVolume", T::Integer, "80"},
    SettingDef{K::VolumeCurve, S, "VolumeCurve", T::Integer, "0"},
    SettingDef{K::CueType, S, "CueType", T::Integer, "0"},
    SettingDef{K::Advance, S, "Advance", T::Integer, "2"},
    SettingDef{K::TextColor, S, "TextColor", T::Integer, "0"},
    SettingDef{K::BgndColor, S, "BgndColor", T::Integer, "15790320"},
    SettingDef{K::Speakers, S, "Speakers", T::Integer, "0"},
    SettingDef{K::Device, S, "Device", T::Integer, "1"},
    SettingDef{K::DeviceName, S, "DeviceName", T::Text, ""},
    SettingDef{K::Allspeakers, S, "Allspeakers", T::Boolean, "0"},
    SettingDef{K::BassLevel, S, "BassLevel", T::Integer, "1"},
    SettingDef{K::BufferLen, S, "BufferLen", T::Integer, "0"},
    SettingDef{K::BumpWait, S, "BumpWait", T::Integer, "16"},
    SettingDef{K::Reminder, S, "Reminder", T::Boolean, "1"},
    SettingDef{K::AutoIncrement, S, "AutoIncrement", T::Boolean, "0"},
    SettingDef{K::AutoIncVal, S, "AutoIncVal", T::Integer, "1"},
    SettingDef{K::PlayKey, S, "PlayKey", T::Integer, "13"},
    SettingDef{K::AddPgDn, S, "AddPgDn", T::Boolean, "0"},
    SettingDef{K::Runmode, S, "Runmode", T::Integer, "0"},
    SettingDef{K::Font, S, "Font", T::Text, ",,,,"},
    SettingDef{K::MidiInPort, S, "MidiInPort", T::Text, "None"},
    SettingDef{K::MidiOutPort, S, "MidiOutPort", T::Text, "None"},
    SettingDef{K::MidiChannel, S, "MidiChannel", T::Integer, "1"},
    SettingDef{K::VideoPort, S, "VideoPort", T::Text, "NET"},
    SettingDef{K::NetPort, S, "NetPort", T::Integer, "5065"},
    SettingDef{K::SecondVideo, S, "SecondVideo", T::Text, "NET"},
    SettingDef{K::NetVideo, S, "NetVideo", T::Integer, "5900"},
    SettingDef{K::LightPort, S, "LightPort", T::Integer, "0"},
    SettingDef{K::SyncPort, S, "SyncPort", T::Text, "6100"},
    SettingDef{K::SendPlay, S, "SendPlay", T::Boolean, "0"},
    SettingDef{K::GetPlay, S, "GetPlay", T::Boolean, "0"},
    SettingDef{K::SyncUDP, S, "SyncUDP", T::Boolean, "1"},
    SettingDef{K::SyncIP, S, "SyncIP", T::Text, ""},
    SettingDef{K::SyncPeer, S, "SyncPeer", T::Text, ""},
    SettingDef{K::LightPeer, S, "LightPeer", T::Text, ""},
    SettingDef{K::AddControl, S, "AddControl", T::Boolean, "0"},
    SettingDef{K::Autocolor, S, "Autocolor", T::Boolean, "0"},
    SettingDef{K::GoGuard, S, "GoGuard", T::Integer, "0"},
    // The JACK ports the output's out_1, out_2, … connect to, comma separated; empty: the server's
    // physical playback ports in order.
    SettingDef{K::JackPorts, S, "JackPorts", T::Text, ""},
    SettingDef{K::MRUMax, S, "MRUMax", T::Integer, "8"},
    SettingDef{K::Shadeon, S, "Shadeon", T::Boolean, "0"},
    SettingDef{K::OSCSend, S, "OSCSend", T::Integer, "50550"},
    SettingDef{K::OSCHost, S, "OSCHost", T::Text, "127.0.0.1"},
    SettingDef{K::OSCListen, S, "OSCListen", T::Integer, "50555"},
    SettingDef{K::X32Port, S, "X32Port", T::Integer, "50555"},
    SettingDef{K::X32Host, S, "X32Host", T::Text, "127.0.0.1"},
    SettingDef{K::OSCAddress, S, "OSCAddress", T::Text, "/nvsound"},
    SettingDef{K::MixerPort, S, "Mixer Port", T::Integer, "10023"},
    SettingDef{K::MixerIP, S, "Mixer IP", T::Text, "127.0.0.1"},
    SettingDef{K::MixerStart, S, "Mixer Start", T::Integer, "0"},
    SettingDef{K::MixerEnd, S, "Mixer End", T::Integer, "0"},
    SettingDef{K::DmxUSB, kSectionDmx, "USB", T::Boolean, "1"},
    SettingDef{K::DmxArtPort, kSectionDmx, "ArtPort", T::Text, ""},
    SettingDef{K::DmxSacn, kSectionDmx, "sACN", T::Boolean, "0"},
    SettingDef{K::DmxSacnUniverse, kSectionDmx, "sACNUniverse", T::Integer, "1"},
    SettingDef{K::DmxSacnPriority, kSectionDmx, "sACNPriority", T::Integer, "100"},
    SettingDef{K::DmxSacnSourceName, kSectionDmx, "sACNSourceName", T::Text, "Norvane"},
    SettingDef{K::DmxSacnCID, kSectionDmx, "sACNCID", T::Text, ""},
    SettingDef{K::DmxSacnUnicast, kSectionDmx, "sACNUnicast", T::Text, ""},
    SettingDef{K::DmxSacnInterface, kSectionDmx, "sACNInterface", T::Text, ""},
    SettingDef{K::MscDeviceId, kSectionMsc, "MscDeviceId", T::Integer, "127"},
    SettingDef{K::MscCommandFormat, kSectionMsc, "MscCommandFormat", T::Integer, "127"},
    SettingDef{K::MscOutDeviceId, kSectionMsc, "MscOutDeviceId", T::Integer, "127"},
    SettingDef{K::MscOutCommandFormat, kSectionMsc, "MscOutCommandFormat", T::Integer, "127"},
    SettingDef{K::TimecodeSource, kSectionTimecode, "Source", T::Text, "None"},
    SettingDef{K::TimecodeFps, kSectionTimecode, "Fps", T::Text, "25"},
    SettingDef{K::TimecodeLossFrames, kSectionTimecode, "LossFrames", T::Integer, "4"},
    SettingDef{K::TimecodeOnLoss, kSectionTimecode, "OnLoss", T::Text, "Freewheel"},
    SettingDef{K::TimecodeFreewheelFrames, kSectionTimecode, "FreewheelFrames", T::Integer, "50"},
    SettingDef{K::TimecodeLtcInput, kSectionTimecode, "LtcInput", T::Text, ""},
    SettingDef{K::TimecodeLtcChannel, kSectionTimecode, "LtcChannel", T::Integer, "1"},
    SettingDef{K::TimecodeMtcOut, kSectionTimecode, "MtcOut", T::Boolean, "1"},
    SettingDef{K::CueFileLast, kSectionCueFile, "Last", T::Text, "No File"},
};

// Compares each row's key with its index. A key added to the enum without a row at the same
// position, or two rows swapped, makes this return false.
constexpr bool InEnumOrder() {
    // The loop runs only at compile time, since InEnumOrder is called solely from the
    // static_assert.
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        if (static_cast<std::size_t>(kSettings[i].key) != i) return false;
    }
    // The size check catches rows missing at the end. Because CueFileLast is the last enumerator,
    // the table must hold its value plus one rows.
    return kSettings.size() == static_cast<std::size_t>(SettingKey::CueFileLast) + 1;
}
// A failure here stops the build, rather than letting SettingDefinition return another key's row
// at run time.
static_assert(InEnumOrder(), "one row per SettingKey, in enum order");

}  // namespace

// The key must be one of the declared enumerators, since its value is used directly as the array
// index.
const SettingDef& SettingDefinition(SettingKey key) {
    // The returned row's name is what the file uses, and it may differ from the enum name:
    // MixerPort is stored as "Mixer Port", and DmxUSB as "USB" in section DMX.
    return kSettings[static_cast<std::size_t>(key)];
}

// The span views the static table, so it stays valid for the whole run and lists the rows in enum
// order.
std::span<const SettingDef> AllSettings() {
    return kSettings;
}

}  // namespace nv
