#pragma once
// What Options > "Set Defaults" edits, without any widget: the defaults for new cues, the output
// device, the OSC and mixer network settings and the DMX output. The values are read from the
// running program and norvane.ini when the dialog opens; Save checks them, writes norvane.ini in one
// access and applies the network settings to the running OSC and mixer links at once, so new ports
// take effect without a restart. The DMX choice acts on the running output as soon as it is made.
//
// Threads: main thread only. Save and the DMX switches may show messages (nested event loops).
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace nv {

class MainShow;
class DmxOutput;

enum class DmxChoice { Usb, ArtNet, None };

// The texts and choices of the dialog's controls.
struct DefaultsValues {
    QString fadeDur;    // "Global Fade", seconds
    QString cueVolume;  // "Volume %"
    QString advWait;    // advance timer interval, ms
    int cueType = 0;    // 0 Sound, 2 Video
    int advance = 0;    // position in the advance list
    int textColor = 0;  // Windows colour values
    int bgndColor = 0;
    int deviceEntry = 0;  // position in the output device list
    QString deviceName;
    bool addControl = false;
    bool autocolor = false;
    QString oscHost;
    QString oscSend;
    QString oscListen;
    QString mixerIp;
    QString mixerPort;
    QString channelRange;  // "start-end", empty for none
    DmxChoice dmx = DmxChoice::None;
    QString artPort;  // the interface edit
};

struct ChannelRange {
    int start = 0;
    int end = 0;
};

// Empty: no range (0, 0). Otherwise the text must hold "-"; the texts either side of the first one
// are whole numbers (anything else counts as 0) and the end must not be below the start.
// std::nullopt when the text breaks that rule.
std::optional<ChannelRange> ParseChannelRange(const QString& text);
// A UDP port: a whole number from 1 to 65535.
std::optional<int> ParsePort(const QString& text);
// An IPv4 or IPv6 address, or a well-formed host name (the links look names up themselves).
bool IsHostText(const QString& text);

class DefaultsSettings {
  public:
    static constexpr int kPollTimeoutMs = 5000;

    enum class SaveResult { Saved, RangeError, NetworkError };

    // `dmx` is the output the DMX choice drives; null means the program's own one.
    explicit DefaultsSettings(MainShow& show, DmxOutput* dmx = nullptr);
    // Stops watching the mixer link; a poll still running no longer reports here.
    ~DefaultsSettings();
    DefaultsSettings(const DefaultsSettings&) = delete;
    DefaultsSettings& operator=(const DefaultsSettings&) = delete;

    // Fills the values from the running program and the settings file.
    void Load();
    DefaultsValues& Values() { return values_; }
    const DefaultsValues& Values() const { return values_; }

    // The output devices as listed now, and enumerating them again (a device may have come or
    // gone); the chosen entry is kept inside the new list.
    QStringList DeviceNames() const;
    void ReloadDevices();

    // Checks, writes and applies; see SaveResult. On an error nothing is written and the operator
    // has been told why.
    SaveResult Save();

    // Every cue's device becomes the chosen one, as one undoable change.
    void SetCues();
    // Every cue's speakers become those of the cue at `row` (row 0 when it is below 0), as one
    // undoable change; that value becomes the default for new cues.
    void SetSpeakers(int row);

    // The DMX radio buttons, the interface edit and "Poll".
    void ChooseUsb();
    void ChooseArtNet();
    void ChooseNone();
    void InterfaceEdited(const QString& text);
    bool PollEnabled() const { return values_.dmx == DmxChoice::ArtNet; }
    // Sends one ArtPoll and calls `done` with the node list once the first answer came or the
    // wait ended; with exactly one node it becomes the interface text.
    void Poll(std::function<void(const QStringList& nodes)> done, const QString& destination = {});
    QStringList Nodes() const;

    QString OscGroupTitle() const;
    bool MixerConnected() const;
    // `changed` runs whenever the mixer link's "connected" state changes, until this object goes.
    void WatchMixer(std::function<void(bool connected)> changed);

  private:
    DmxOutput* Dmx() const;
    bool CheckNetwork();

    MainShow& show_;
    DmxOutput* dmx_;
    DefaultsValues values_;
    bool watchingMixer_ = false;
    // Cleared by the destructor: the poll's answer may come after the dialog closed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nv
