/*
 * Holds the "Set Defaults" values in a DefaultsValues struct and acts on them without any widget.
 * Load fills the struct from the running options and the settings file, and the dialog edits it
 * through Values(). Save checks the texts and writes the settings file in one Write call. It then
 * pushes the address, ports and channel range to the mixer and OSC links. The DMX choices act on
 * the output as soon as they are made. The shared alive_ flag lets a poll answer that arrives
 * after destruction be dropped.
 */
#include "app/core/DefaultsSettings.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>

#include "app/core/ListCommands.h"
#include "app/core/MainShow.h"
#include "dmx/DmxOutput.h"
#include "dmx/TMArtnetDecoder.h"
#include "editor/CueEditor.h"
#include "remote/link/OscLink.h"
#include "remote/mixer/MixerLink.h"
#include "support/Conversions.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

namespace {

// These are the fallbacks Save uses when a field holds no number. kMinAdvWaitMs is also the lowest
// advance interval, so an entry of "3" ms is saved as 10.
constexpr int kDefaultFadeSeconds = 5;
constexpr int kDefaultVolume = 100;
constexpr int kMinAdvWaitMs = 10;
// A cue record holds its device as one character.
constexpr int kMaxCueDevice = 9;

// A whole number, or `fallback` when the text is empty or no number.
int NumberOr(const QString& text, int fallback) {
    int value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

// The cue editor's kind list: "Sound" is its first entry, "Video" its third.
int CueTypeSetting(int cueType) {
    // Any stored kind other than 2 reads as 0 (Sound): a stored 1 or -1 becomes 0.
    return cueType == 2 ? 2 : 0;
}

}  // namespace

std::optional<ChannelRange> ParseChannelRange(const QString& text) {
    // The empty text gives {0, 0}, and Load shows that as an empty edit again because it only
    // builds a range text when the start is above 0.
    if (text.isEmpty()) return ChannelRange{};
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    // Text without a dash, such as "12", is refused rather than read as a single channel.
    if (dash < 0) return std::nullopt;
    // Only the first dash splits the text: "3-8" gives {3, 8}, "a-8" gives {0, 8} and "-5" gives
    // {0, 5}.
    ChannelRange range{NumberOr(text.left(dash), 0), NumberOr(text.mid(dash + 1), 0)};
    // "8-3" is refused; equal ends such as "4-4" pass.
    if (range.end < range.start) return std::nullopt;
    return range;
}

std::optional<int> ParsePort(const QString& text) {
    int port = 0;
    // A non-number and an out-of-range value such as 0 or 70000 both give nullopt.
    if (!TryStrToInt(text, port) || port < 1 || port > 65535) return std::nullopt;
    return port;
}

bool IsHostText(const QString& text) {
    // The text is trimmed before the checks, and Save trims the address texts the same way before
    // writing them.
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // Digits and dots are an IPv4 address written in full: the short forms ("1.2.3" meaning
    // 1.2.0.3) are far more often a typing slip than meant.
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    if (numeric.match(t).hasMatch())
        return t.count(QLatin1Char('.')) == 3 && QHostAddress(t).protocol() == QAbstractSocket::IPv4Protocol;
    // Any colon makes the text an IPv6 candidate only, so "host:80" is refused rather than read as
    // a name with a port.
    if (t.contains(QLatin1Char(':'))) return QHostAddress(t).protocol() == QAbstractSocket::IPv6Protocol;
    // Each dot-separated label is 1 to 63 letters, digits or inner hyphens; the 253 limit below
    // applies to the whole name.
    static const QRegularExpression name(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return t.size() <= 253 && name.match(t).hasMatch();
}

DefaultsSettings::DefaultsSettings(MainShow& show, DmxOutput* dmx) : show_(show), dmx_(dmx) {}

// alive_ is cleared first, so a poll callback holding the shared flag returns before it touches
// this object.
DefaultsSettings::~DefaultsSettings() {
    *alive_ = false;
    // The link's callback is cleared only when WatchMixer installed one, so the link no longer
    // calls into this object after it is gone.
    if (watchingMixer_)
        if (MixerLink* mixer = show_.Remote().Mixer()) mixer->OnConnectedChanged(nullptr);
}

void DefaultsSettings::WatchMixer(std::function<void(bool)> changed) {
    MixerLink* mixer = show_.Remote().Mixer();
    // Without a mixer link nothing is installed and watchingMixer_ stays false, so the destructor
    // leaves the link alone.
    if (!mixer) return;
    watchingMixer_ = true;
    mixer->OnConnectedChanged(std::move(changed));
}

DmxOutput* DefaultsSettings::Dmx() const {
    // The output given to the constructor wins; otherwise the show's lighting output is used,
    // which may itself be null, so every caller checks.
    return dmx_ ? dmx_ : show_.Lighting().Dmx();
}

void DefaultsSettings::Load() {
    const MainSettings& o = show_.Options();
    DefaultsValues& v = values_;
    // The numbers become edit texts here; Save turns them back with NumberOr and its fallbacks.
    v.fadeDur = QString::number(o.fadeDur);
    v.cueVolume = QString::number(o.cueVolume);
    // This is read from the running show's options, which Save keeps equal to the stored bumpWait
    // and the timer interval.
    v.advWait = QString::number(show_.Show().Options().bumpWait);
    // Stored device numbers start at 1 and list entries at 0: device 3 is entry 2, and 0 or below
    // gives entry 0.
    v.deviceEntry = std::max(0, o.device - 1);
    v.deviceName = o.deviceName;
    show_.SettingsFile().Read([&](const SettingsAccess& s) {
        v.cueType = CueTypeSetting(s.ReadInt(SettingKey::CueType));
        // The value is clamped to 0..3, so an out-of-range stored value still selects an entry of
        // the advance list.
        v.advance = std::clamp(s.ReadInt(SettingKey::Advance), 0, 3);
        v.textColor = s.ReadInt(SettingKey::TextColor);
        v.bgndColor = s.ReadInt(SettingKey::BgndColor);
        v.addControl = s.ReadBool(SettingKey::AddControl);
        v.autocolor = s.ReadBool(SettingKey::Autocolor);
        // The ports the OSC link starts with when the keys are missing, so that a save does not
        // move a working link.
        v.oscSend = QString::number(s.ReadInt(SettingKey::OSCSend));
        v.oscHost = s.ReadString(SettingKey::OSCHost);
        v.oscListen = QString::number(s.ReadInt(SettingKey::OSCListen));
        v.mixerPort = QString::number(s.ReadInt(SettingKey::MixerPort));
        v.mixerIp = s.ReadString(SettingKey::MixerIP);
        const int start = s.ReadInt(SettingKey::MixerStart);
        const int end = s.ReadInt(SettingKey::MixerEnd);
        // A start of 0 or below means no range and an empty edit; start 5 with end 12 gives
        // "5-12".
        v.channelRange = start > 0 ? QStringLiteral("%1-%2").arg(start).arg(end) : QString();
    });
    DmxOutput* dmx = Dmx();
    v.artPort = dmx && dmx->Available() ? dmx->ArtPort() : QString();
    // An output that is missing or not available shows no port, and an empty port text means None
    // whatever the output type. Otherwise a non-null ArtNet decoder marks ArtNet, else USB.
    if (v.artPort.isEmpty())
        v.dmx = DmxChoice::None;
    else
        v.dmx = dmx->ArtNet() ? DmxChoice::ArtNet : DmxChoice::Usb;
}

QStringList DefaultsSettings::DeviceNames() const {
    return show_.Devices().DeviceNames();
}

void DefaultsSettings::ReloadDevices() {
    // The devices are enumerated again and the entry is kept inside the new list: entry 4 with
    // three names becomes 2. An empty list gives entry 0 and, through QStringList::value, an empty
    // name.
    show_.Devices().GetDevices();
    const QStringList names = DeviceNames();
    values_.deviceEntry = names.isEmpty() ? 0 : std::clamp(values_.deviceEntry, 0, int(names.size()) - 1);
    values_.deviceName = names.value(values_.deviceEntry);
}

bool DefaultsSettings::CheckNetwork() {
    const DefaultsValues& v = values_;
    QString problem;
    // The checks run in the dialog's order and stop at the first failure, so one problem is shown
    // at a time.
    if (!IsHostText(v.oscHost))
        problem = QStringLiteral("The OSC Send IP \"%1\" is not an address.").arg(v.oscHost);
    else if (!ParsePort(v.oscSend))
        problem = QStringLiteral("The OSC Send Port must be a number from 1 to 65535.");
    else if (!ParsePort(v.oscListen))
        problem = QStringLiteral("The OSC Listen Port must be a number from 1 to 65535.");
    else if (!IsHostText(v.mixerIp))
        problem = QStringLiteral("The Mixer IP \"%1\" is not an address.").arg(v.mixerIp);
    else if (!ParsePort(v.mixerPort))
        problem = QStringLiteral("The Mixer Port must be a number from 1 to 65535.");
    if (problem.isEmpty()) return true;
    show_.Operator().ShowError(QStringLiteral("Network settings problem"), problem);
    return false;
}

DefaultsSettings::SaveResult DefaultsSettings::Save() {
    DefaultsValues& v = values_;
    MainSettings& o = show_.Options();
    ShowOptions& running = show_.Show().Options();

    // For example, fade "" gives 5 and "-3" gives 0. Volume "150" gives 100. Advance "4" or "x"
    // gives 10 ms.
    o.fadeDur = std::max(0, NumberOr(v.fadeDur, kDefaultFadeSeconds));
    o.cueVolume = std::clamp(NumberOr(v.cueVolume, kDefaultVolume), 0, 100);
    const int advWait = std::max(kMinAdvWaitMs, NumberOr(v.advWait, kMinAdvWaitMs));
    o.bumpWait = advWait;
    // The wait and the fade reach the running show and its advance timer here, before the range
    // and network checks below. They stay applied when Save then returns an error.
    running.bumpWait = advWait;
    running.fadeDur = o.fadeDur;
    show_.Show().AdvTimer1.SetInterval(advWait);

    // The kind is mapped again, so only 0 or 2 is ever stored.
    o.cueType = CueTypeSetting(v.cueType);
    o.advance = v.advance;
    // The list entry is turned back into the 1-based device number.
    o.device = v.deviceEntry + 1;
    o.deviceName = v.deviceName;
    o.textColor = v.textColor;
    o.bgndColor = v.bgndColor;
    o.addControl = v.addControl;
    o.autocolor = v.autocolor;
    // The editor's own settings follow at once, not only after a reload.
    show_.Editor().Settings().addControl = v.addControl;
    show_.Editor().Settings().autoColor = v.autocolor;

    OscLink* osc = show_.Remote().Osc();
    MixerLink* mixer = show_.Remote().Mixer();
    // Until a range is saved, mixer cues switch no channels rather than a range nobody meant.
    if (mixer) mixer->SetRange(0, 0);
    // A bad range returns before the network check and before anything is written.
    const std::optional<ChannelRange> range = ParseChannelRange(v.channelRange);
    if (!range) {
        show_.Operator().ShowError(QStringLiteral("Mixer Channel Range error"),
                                   QStringLiteral("Syntax for Channel range is: \"##-##\", where ## are the "
                                                  "begin then end channel numbers."));
        return SaveResult::RangeError;
    }
    // CheckNetwork has already shown its own message.
    if (!CheckNetwork()) return SaveResult::NetworkError;

    const QString oscHost = v.oscHost.trimmed();
    // CheckNetwork has just accepted these three texts, so each ParsePort here yields a value.
    const int oscSend = *ParsePort(v.oscSend);
    const int oscListen = *ParsePort(v.oscListen);
    const QString mixerIp = v.mixerIp.trimmed();
    const int mixerPort = *ParsePort(v.mixerPort);
    const bool usb = v.dmx == DmxChoice::Usb;

    // All keys go out in one Write call. o.speakers is written as it stands; SetSpeakers is what
    // changes it.
    const bool written = show_.SettingsFile().Write([&](SettingsAccess& s) {
        s.WriteInt(SettingKey::CueType, o.cueType);
        s.WriteInt(SettingKey::Advance, o.advance);
        s.WriteInt(SettingKey::FadeDur, o.fadeDur);
        s.WriteInt(SettingKey::CueVolume, o.cueVolume);
        s.WriteInt(SettingKey::Device, o.device);
        s.WriteString(SettingKey::DeviceName, o.deviceName);
        s.WriteInt(SettingKey::TextColor, o.textColor);
        s.WriteInt(SettingKey::BgndColor, o.bgndColor);
        s.WriteInt(SettingKey::Speakers, o.speakers);
        s.WriteBool(SettingKey::AddControl, o.addControl);
        s.WriteBool(SettingKey::Autocolor, o.autocolor);
        s.WriteInt(SettingKey::OSCSend, oscSend);
        s.WriteInt(SettingKey::OSCListen, oscListen);
        s.WriteString(SettingKey::OSCHost, oscHost);
        s.WriteInt(SettingKey::MixerPort, mixerPort);
        s.WriteString(SettingKey::MixerIP, mixerIp);
        s.WriteInt(SettingKey::MixerStart, range->start);
        s.WriteInt(SettingKey::MixerEnd, range->end);
        s.WriteBool(SettingKey::DmxUSB, usb);
        s.WriteString(SettingKey::DmxArtPort, v.artPort);
    });
    // A failed write is only reported: the values below are still applied to the running links and
    // Save returns Saved.
    if (!written)
        show_.Operator().ShowError(QStringLiteral("Settings not saved"),
                                   QStringLiteral("The settings could not be written to ") +
                                       show_.SettingsFile().path() +
                                       QStringLiteral(". They are in use until the program closes."));
    // The interface text goes to the output whatever DMX choice is made; it is empty for None.
    if (DmxOutput* dmx = Dmx()) dmx->SetArtPort(v.artPort);

    // This replaces the 0,0 range set above with the saved one, together with the new address and
    // port.
    if (mixer) mixer->Apply(MixerSettings{mixerIp, mixerPort, range->start, range->end});
    if (osc) {
        // The link's current settings are the starting point, so the fields this dialog does not
        // edit, such as the address, are kept.
        OscLinkSettings settings = osc->CurrentSettings();
        settings.OSCHost = oscHost;
        settings.OSCSend = oscSend;
        settings.OSCListen = oscListen;
        // Closes the receiver and opens it on the new port; a port in use is reported there and
        // leaves the receiver off.
        osc->ApplySettings(settings);
    }
    return SaveResult::Saved;
}

void DefaultsSettings::SetCues() {
    // Entry 0 is device 1, so entry 9 would be device 10 and is refused below.
    const int device = values_.deviceEntry + 1;
    if (device > kMaxCueDevice) {
        show_.Operator().ShowError(
            QStringLiteral("Set Cues"),
            QStringLiteral("A cue can only hold device numbers 1 to 9; \"%1\" is number %2.")
                .arg(values_.deviceName)
                .arg(device));
        return;
    }
    // The default device changes even when the show has no cues.
    show_.Options().device = device;
    if (show_.Cues().CFilesize() == 0) return;
    const QString cell = QString::number(device);
    // The change gets a copy of all records and returns the edited list, so the whole edit is one
    // undoable step.
    show_.List().Change(
        QStringLiteral("Set every cue to device %1").arg(device),
        [&](std::vector<CueRecord> records) {
            for (CueRecord& r : records)
                r.device = cell;
            return records;
        },
        show_.Show().CurrentRow());
}

void DefaultsSettings::SetSpeakers(int row) {
    if (show_.Cues().CFilesize() == 0) return;
    int mask = 0;
    bool found = false;
    const bool changed = show_.List().Change(
        QStringLiteral("Set every cue's speakers"),
        [&](std::vector<CueRecord> records) {
            // Row 3 of 10 records gives 3. Row -1, or row 12 of 10, gives 0.
            const std::size_t from = row > 0 && std::size_t(row) < records.size() ? std::size_t(row) : 0;
            // An empty list is returned unchanged and found stays false, so the default is left
            // alone.
            if (records.empty()) return records;
            mask = records[from].speakers;
            found = true;
            for (CueRecord& r : records)
                r.speakers = mask;
            return records;
        },
        show_.Show().CurrentRow());
    // The default for new cues is set only when the change went through and a source cue was read.
    if (changed && found) show_.Options().speakers = mask;
}

void DefaultsSettings::ChooseUsb() {
    // The choice is recorded even without an output to act on.
    values_.dmx = DmxChoice::Usb;
    DmxOutput* dmx = Dmx();
    if (!dmx) return;
    // UseUsb's result decides: on success the edit shows the output's port, on failure it is
    // empty.
    values_.artPort = dmx->UseUsb() ? dmx->ArtPort() : QString();
}

void DefaultsSettings::ChooseArtNet() {
    values_.dmx = DmxChoice::ArtNet;
    values_.artPort.clear();
    DmxOutput* dmx = Dmx();
    if (!dmx) return;
    // The output is opened with no node address; the node is found with Poll or typed into the
    // edit.
    if (!dmx->UseArtNet(QString())) {
        show_.Operator().ShowError(QStringLiteral("ArtNet connection problem"),
                                   QStringLiteral("An ArtNet connection could not be made."));
        return;
    }
    show_.Operator().ShowInformation(QStringLiteral("ArtNet connection port"),
                                     QStringLiteral("Click Poll to find an installed port."));
}

void DefaultsSettings::ChooseNone() {
    values_.dmx = DmxChoice::None;
    values_.artPort.clear();
    if (DmxOutput* dmx = Dmx()) dmx->SwitchOff();
}

void DefaultsSettings::InterfaceEdited(const QString& text) {
    values_.artPort = text;
    // The text is always kept for Save; it only drives the output while ArtNet is chosen.
    if (values_.dmx != DmxChoice::ArtNet) return;
    // A half-typed address is no node yet: only a full dotted address is taken.
    if (text.count(QLatin1Char('.')) != 3) return;
    if (DmxOutput* dmx = Dmx()) dmx->UseArtNet(text);
}

void DefaultsSettings::Poll(std::function<void(const QStringList&)> done, const QString& destination) {
    DmxOutput* dmx = Dmx();
    if (!dmx) {
        if (done) done({});
        return;
    }
    // Polling first switches to ArtNet, which can show ChooseArtNet's messages.
    if (values_.dmx != DmxChoice::ArtNet) ChooseArtNet();
    TMArtnetDecoder* artnet = dmx->ArtNet();
    // If ArtNet could not start there is no decoder, and `done` gets an empty list at once.
    if (!artnet) {
        if (done) done({});
        return;
    }
    // An empty destination broadcasts to 255.255.255.255.
    const QHostAddress to(destination.isEmpty() ? QStringLiteral("255.255.255.255") : destination);
    // The shared flag is captured by value so it outlives this object. Once the destructor clears
    // it, the answer is dropped and `done` is not called.
    artnet->PollForNodes(to, kPollTimeoutMs, [this, alive = alive_, done](const QStringList& nodes) {
        if (!*alive) return;
        // A single answering node goes through InterfaceEdited, which fills the edit and connects
        // the output to it.
        if (nodes.size() == 1) InterfaceEdited(nodes.first());
        if (done) done(nodes);
    });
}

QStringList DefaultsSettings::Nodes() const {
    DmxOutput* dmx = Dmx();
    // The list is empty when there is no output or it is not on ArtNet.
    return dmx && dmx->ArtNet() ? dmx->ArtNet()->Nodes() : QStringList();
}

QString DefaultsSettings::OscGroupTitle() const {
    OscLink* osc = show_.Remote().Osc();
    // "/nvsound" is the title's address when there is no OSC link.
    return QStringLiteral("OSC Setup for ") +
           (osc ? osc->CurrentSettings().OSCAddress : QStringLiteral("/nvsound"));
}

bool DefaultsSettings::MixerConnected() const {
    MixerLink* mixer = show_.Remote().Mixer();
    return mixer && mixer->Connected();
}

}  // namespace nv
