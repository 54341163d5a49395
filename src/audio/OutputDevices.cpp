/*
 * Starts, selects and shuts down the engine's output devices and keeps the cue rows' device
 * numbers in step with the device list. EngineStart checks the engine and effects versions and
 * sets the buffer and thread config before the default device opens. GetDevices lists the device
 * names and reconciles the saved default name with its number; if the operator agrees, it rewrites
 * every cue's device through RemapCueDevices. SelectCueDevice makes a cue's device current and
 * started, and EngineShutdown stops each listed device, closes the cue file and frees the engine.
 */
#include "audio/OutputDevices.h"

#include <QFileInfo>
#include <algorithm>

#include "audio/engine/Audio.h"
#include "cuelist/CueFormat.h"
#include "cuelist/CueList.h"
#include "cuelist/Settings.h"
#include "support/Conversions.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

constexpr audio::DWORD kVersion24 = 0x0204;
constexpr audio::DWORD kRate = 44100;
const QString kHardware = QStringLiteral("Hardware Initialize problem");

// RemapCueDevices uses this so that kind-2 cues whose File cell parses as an int keep their device
// when its name is gone.
bool IsWholeNumber(const QString& text) {
    int v = 0;
    return TryStrToInt(text, v);
}

}  // namespace

OutputDevices::OutputDevices(OperatorPort& op, Settings& settings, CueList& cues)
    : op_(op), settings_(settings), cues_(cues) {}

bool OutputDevices::InitDevice(int device) {
    // A device that is already initialised counts as success, so the callers can use this on a
    // device that may already be open.
    return audio::Init(device, kRate, audio::DEVICE_LATENCY) || audio::ErrorGetCode() == audio::ERROR_ALREADY;
}

void OutputDevices::ApplyDeviceConfig() {
    // SelectCueDevice calls this after each switch, so the volume curve and mixer buffer are set
    // again once the new device is current.
    audio::SetConfig(audio::CONFIG_CURVE_VOL, Logarithmic ? 1 : 0);
    audio::SetConfig(audio::CONFIG_MIXER_BUFFER, 2);
}

bool OutputDevices::EngineStart(const EngineStartOptions& o) {
    // Only the upper 16 bits of each reported version are compared. Either mismatch ends startup
    // before any config is set.
    if ((audio::GetVersion() >> 16) != kVersion24) {
        op_.ShowError(QStringLiteral("Audio engine problem"),
                      QStringLiteral("The audio engine is not the version this program was built with; "
                                     "please install Norvane again."));
        return false;
    }
    if ((audio::FX_GetVersion() >> 16) != kVersion24) {
        op_.ShowError(QStringLiteral("Audio engine problem"),
                      QStringLiteral("The audio engine's effects (tempo, equaliser, reverb) are not the "
                                     "version this program was built with; please install Norvane again."));
        return false;
    }
    audio::SetConfig(audio::CONFIG_FLOATDSP, 1);
    CurrentDevice = DefaultDevice = o.device;
    DefaultDeviceName = o.deviceName;
    Logarithmic = o.logarithmic;
    // A sound card's queue is fixed when the device opens, so the buffer length goes first; 0 leaves
    // it to the engine, which picks a length that rides out a busy machine.
    if (!audio::SetConfig(audio::CONFIG_BUFFER, static_cast<audio::DWORD>(std::max(0, o.bufferLen))))
        audio::SetConfig(audio::CONFIG_BUFFER, 0);
    audio::SetConfig(audio::CONFIG_UPDATETHREADS, 4);
    // A failed init is only reported. Startup goes on and still returns true.
    if (!InitDevice(CurrentDevice))
        op_.ShowError(kHardware,
                      QStringLiteral("Can't initialize the default sound card!\n\rPlease check the "
                                     "device order in Set Defaults menu item."));
    audio::GetInfo(&DeviceInfo);
    audio::SetConfig(audio::CONFIG_CURVE_VOL, Logarithmic ? 1 : 0);
    DeviceSpeakers = static_cast<int>(DeviceInfo.speakers);
    audio::SetConfig(audio::CONFIG_MIXER_BUFFER, 2);
    AllSpeakers = o.allSpeakers;
    // Any non-zero bassLevel gives full master volume, and 0 mutes.
    audio::SetVolume(o.bassLevel != 0 ? 1.0f : 0.0f);
    return true;
}

void OutputDevices::GetDevices() {
    names_.clear();
    audio::DeviceInfo info;
    // Device numbers start at 1, so names_[k] is device k+1. The loop ends at the first number
    // GetDeviceInfo refuses, and a null name is kept as an empty entry so the positions stay
    // aligned.
    for (audio::DWORD i = 1; audio::GetDeviceInfo(i, &info); ++i)
        names_ << QString::fromUtf8(info.name ? info.name : "");
    DeviceCount = static_cast<int>(names_.size());

    // Records are rewritten below. Only a file that passes the load's checks is opened for that:
    // any other file would be rewritten as cues, and taken at close for a show loaded here.
    if (!cues_.CueFileName.isEmpty() && HoldsCurrentCues(cues_.CueFileName))
        cues_.File().Open(cues_.CueFileName);

    // A saved default past the end of the list (5 with 3 devices, say) falls back to device 1 and
    // list entry 0. Otherwise the entry is the device number minus one.
    if (DeviceCount < DefaultDevice) {
        selectedEntry_ = 0;
        DefaultDevice = 1;
    } else {
        selectedEntry_ = DefaultDevice - 1;
    }

    // No saved name means no device was ever chosen: nothing to reconcile, nothing to report.
    if (DefaultDeviceName.isEmpty()) {
        audio::SetDevice(DefaultDevice);
        return;
    }
    const int listed = static_cast<int>(names_.indexOf(DefaultDeviceName));
    if (listed < 0) {
        audio::SetDevice(DefaultDevice);
        op_.MessageDlg({QStringLiteral("Device Name not available"),
                        QStringLiteral("\"") + DefaultDeviceName +
                            QStringLiteral("\" is not available for automatic selection.\n\rPlease set the "
                                           "Device from the Options > Set Defaults tool after loading."),
                        MsgKind::Warning, mbOK | mbCancel, mbOK});
        return;
    }
    // The list index 2 stands for device 3. The operator is asked only when that number differs
    // from the saved one.
    const int d = listed + 1;
    if (d != DefaultDevice && !DefaultDeviceName.isEmpty()) {
        const MsgButton answer = op_.MessageDlg(
            {QStringLiteral("Device Name and Number mismatch"),
             QStringLiteral("The device list has changed since last time.\n\rHowever, \"") +
                 DefaultDeviceName +
                 QStringLiteral(
                     "\" is still listed.\n\n\rSet Default to that device and adjust those cues?\n\r"
                     "(Other cues may still need editing!)"),
             MsgKind::Confirmation, mbYes | mbNo, mbYes});
        if (answer == mbYes) {
            // On yes the listed device is made current and opened, then stored as the setting, the
            // cues are remapped and it becomes the default. On no, the saved number is made
            // current.
            audio::SetDevice(d);
            if (!InitDevice(d))
                op_.ShowError(kHardware,
                              QStringLiteral("Can't initialize the previous default sound card!\n\rThe "
                                             "Default Cue Device will need to be confirmed."));
            selectedEntry_ = d - 1;
            settings_.WriteInt(SettingKey::Device, d);
            RemapCueDevices(d);
            DefaultDevice = d;
            return;
        }
    }
    audio::SetDevice(DefaultDevice);
}

void OutputDevices::RemapCueDevices(int d) {
    CueFile& file = cues_.File();
    if (!file.IsOpen()) {
        op_.ShowError(QStringLiteral("Missing Cue file"),
                      QStringLiteral("There is no Cue file active to change.\n\rPlease set the Cues from the "
                                     "Options > Set Defualts tool after loading."));
        return;
    }
    QStringList saved;
    settings_.Read([&](const SettingsAccess& s) { saved = s.ReadSpeakerNames(); });
    // The whole show is rewritten at once, so a stop half-way never leaves cues on two schemes.
    std::vector<CueRecord> records = file.ReadAll();
    for (CueRecord& r : records) {
        // Each old number is mapped back to the speaker name saved at that position, then to that
        // name's position in the current list plus one. For example, old 2 with saved [A, B] and
        // current [B, A] becomes 1. When the name is gone, only kind-2 cues whose File cell is not
        // a whole number are reset to d; all others keep their number.
        const int old = StrToIntSafe(r.device);
        const QString name = (old >= 1 && old <= saved.size()) ? saved[old - 1] : QString();
        const int e = name.isEmpty() ? -1 : static_cast<int>(names_.indexOf(name)) + 1;
        if (e > 0) {
            r.device = QString::number(e);
        } else if (r.kind.trimmed() == QLatin1String("2") && !IsWholeNumber(r.file.trimmed())) {
            op_.ShowError(QStringLiteral("Missing sound device"),
                          QStringLiteral("The device ") + name +
                              QStringLiteral(" is not installed!\n\rThe cue ") + r.name.left(15) +
                              QStringLiteral("... is set to default."));
            r.device = QString::number(d);
        }
    }
    // The records are written back in a single call, after every record has been mapped.
    file.RewriteAll(records);
}

void OutputDevices::SelectCueDevice(const QString& deviceCell, bool secondaryVideo) {
    // An empty Device cell means device 1 and list entry 0. Nothing is reported, and CurrentDevice
    // is left as it was.
    if (deviceCell.isEmpty()) {
        selectedEntry_ = 0;
        audio::SetDevice(1);
        audio::Start();
        return;
    }
    // The cell counts from one: "3" selects entry 2 and device 3. An out-of-range cell is reported
    // and falls back to entry 0.
    int entry = StrToIntSafe(deviceCell) - 1;
    if (entry < 0 || entry >= DeviceCount) {
        entry = 0;
        op_.ShowError(
            QStringLiteral("Missing Audio Device"),
            QStringLiteral("Unable to set the output device. Please check the Cue and the Device list."));
        // With no sound device at all the cue stays on the device the engine started on (the
        // "no sound" device keeps time), instead of failing on a device that is not there.
        if (DeviceCount == 0) {
            selectedEntry_ = 0;
            if (!secondaryVideo) CurrentDevice = DefaultDevice;
            audio::SetDevice(static_cast<audio::DWORD>(CurrentDevice));
            audio::Start();
            audio::GetInfo(&DeviceInfo);
            DeviceSpeakers = static_cast<int>(DeviceInfo.speakers);
            return;
        }
    }
    selectedEntry_ = entry;
    // For a secondary video cue CurrentDevice is left unchanged. The engine then stays on the
    // previously current device while selectedEntry_ follows the cell.
    if (!secondaryVideo) CurrentDevice = entry + 1;
    const QString name = entry < names_.size() ? names_[entry] : QString();
    // When the device cannot be selected, it is initialised and selected again. Failures are only
    // reported.
    if (!audio::SetDevice(CurrentDevice)) {
        if (!InitDevice(CurrentDevice))
            op_.ShowError(kHardware, QStringLiteral("Can't initialize ") + name + QStringLiteral("!"));
        audio::SetDevice(CurrentDevice);
    }
    if (!audio::Start())
        op_.ShowError(kHardware, QStringLiteral("Can't initialize ") + name + QStringLiteral("!"));
    audio::GetInfo(&DeviceInfo);
    DeviceSpeakers = static_cast<int>(DeviceInfo.speakers);
    ApplyDeviceConfig();
}

void OutputDevices::EngineShutdown() {
    // Every listed number from 1 to DeviceCount is stopped if it can be made current. The cue file
    // is closed before the engine is freed.
    for (int i = 1; i <= DeviceCount; ++i)
        if (audio::SetDevice(i)) audio::Stop();
    cues_.File().Close();
    audio::Stop();
    audio::Free();
}

}  // namespace nv
