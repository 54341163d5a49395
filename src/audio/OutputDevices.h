#pragma once
// The output devices the show plays on: the engine start on the saved device, the device list
// offered to the operator, the reconciliation of the saved default device with the devices
// present now (moving cues whose device changed its number), the device a selected cue plays
// on, and the engine's shutdown.
//
// Devices start lazily: the start device at start-up, every other one the first time a cue that
// names it is selected; each then stays started until shutdown. Device numbers are the engine's:
// 1 is the first real device; list position p is device p + 1.
//
// Threads: main thread only. The engine's current device is per thread, so every stream and mixer
// of a cue must be created on this thread right after SelectCueDevice.
#include <QString>
#include <QStringList>

#include "audio/engine/Types.h"

namespace nv {

class OperatorPort;
class Settings;
class CueList;

struct EngineStartOptions {
    int device = 1;            // "Device"
    int bufferLen = 0;         // "BufferLen", ms; 0 = the engine's automatic length
    bool logarithmic = false;  // "VolumeCurve" is "Logarithmic"
    bool allSpeakers = false;  // "Allspeakers"
    int bassLevel = 1;         // "BassLevel": global output level, 0..1
    QString deviceName;        // "DeviceName"
};

class OutputDevices {
  public:
    OutputDevices(OperatorPort& op, Settings& settings, CueList& cues);

    // Starts the engine on the saved device. False when the engine library is not the one this
    // program was built for: the caller ends the program after the message.
    bool EngineStart(const EngineStartOptions& options);

    // Enumerates the devices, then reconciles the saved default device with them.
    void GetDevices();

    // Makes the device of a cue (its Device cell) current, starting it when it was never used.
    // `secondaryVideo`: the cue plays on the secondary video player, not on a sound device.
    void SelectCueDevice(const QString& deviceCell, bool secondaryVideo = false);

    // Stops every device and frees the engine.
    void EngineShutdown();

    const QStringList& DeviceNames() const { return names_; }
    // The list entry the device lists show selected (0-based).
    int SelectedEntry() const { return selectedEntry_; }

    int CurrentDevice = 1;
    int DefaultDevice = 1;
    QString DefaultDeviceName;
    int DeviceCount = 0;
    audio::Info DeviceInfo{};
    int DeviceSpeakers = 2;
    bool AllSpeakers = false;
    bool Logarithmic = false;

  private:
    bool InitDevice(int device);
    void RemapCueDevices(int d);
    void ApplyDeviceConfig();

    OperatorPort& op_;
    Settings& settings_;
    CueList& cues_;
    QStringList names_;
    int selectedEntry_ = 0;
};

}  // namespace nv
