/*
 * Edits the show's defaults: cue defaults, OSC and mixer addresses, and the DMX output, all held
 * in a DefaultsValues that core_ owns and loads. ShowValues copies those values into the controls
 * and TakeValues copies the controls back; every button that makes core_ act calls TakeValues
 * first, so the core works from what the dialog shows. filling_ is set while code fills controls,
 * so the change signals this raises do not write back into the values. The DMX radio buttons,
 * interface field and node list act on core_ at once, while the other fields reach it only when a
 * button takes them. Save closes the dialog only on a successful save.
 */
#include "app/ui/DefaultsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/core/MainShow.h"
#include "cuelist/SettingsKeys.h"
#include "support/Colors.h"

namespace nv {

namespace {

// A caption for the colour box, paired with a colour in Windows colour order, which TColorToRgb
// converts for display.
struct NamedColour {
    const char* name;
    std::int32_t tcolor;  // Windows colour value
};

// The standard colours of a colour box, in Windows colour values.
constexpr NamedColour kColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

// Returns a 16 by 12 icon filled with the colour.
QIcon Swatch(std::int32_t tcolor) {
    QPixmap p(16, 12);
    p.fill(QColor::fromRgb(TColorToRgb(tcolor)));
    return QIcon(p);
}

QComboBox* ColourBox(bool withButtonFace, QWidget* parent) {
    auto* box = new QComboBox(parent);
    // Each entry carries its colour value as item data, which findData and currentData use to
    // select and read colours.
    if (withButtonFace) box->addItem(Swatch(kButtonFaceColor), QObject::tr("Button Face"), kButtonFaceColor);
    for (const NamedColour& c : kColours)
        box->addItem(Swatch(c.tcolor), QObject::tr(c.name), c.tcolor);
    return box;
}

// Selects `tcolor`, adding it as a custom entry when it is none of the listed ones.
void SelectColour(QComboBox* box, int tcolor) {
    // A value missing from the list is appended as Custom; the same value passed again finds that
    // entry, so it is added only once.
    int i = box->findData(tcolor);
    if (i < 0) {
        box->addItem(Swatch(tcolor), QObject::tr("Custom"), tcolor);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

QLineEdit* Edit(int maxLength, const QString& hint, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    // The maximum length limits only how many characters can be typed, not their format.
    e->setMaxLength(maxLength);
    e->setToolTip(hint);
    return e;
}

}  // namespace

DefaultsDialog::DefaultsDialog(MainShow& show, QWidget* parent, DmxOutput* dmx)
    : QDialog(parent), show_(show), core_(show, dmx) {
    setWindowTitle(tr("Defaults"));
    setObjectName(QStringLiteral("DefaultsDialog"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    BuildCueDefaults();
    BuildNetwork();
    BuildDmx();
    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton(tr("Save"), this);
    exit_ = new QPushButton(tr("Exit"), this);
    save_->setDefault(true);
    buttons->addWidget(save_);
    buttons->addWidget(exit_);
    layout->addLayout(buttons);
    connect(save_, &QPushButton::clicked, this, &DefaultsDialog::SaveClicked);
    connect(exit_, &QPushButton::clicked, this, &QDialog::accept);

    // Values are loaded before ShowValues puts them into the controls; the mixer watcher keeps the
    // label current afterwards.
    core_.Load();
    core_.WatchMixer([this](bool connected) { ShowMixerConnected(connected); });
    ShowValues();
    // The dialog keeps one size; a font larger than the design's makes it grow rather than cut
    // captions off.
    setFixedSize(sizeHint().expandedTo(QSize(230, 544)));
}

void DefaultsDialog::BuildCueDefaults() {
    auto* form = new QFormLayout;
    form->setVerticalSpacing(3);
    fade_ = Edit(5, tr("Default fade time when Fade All clicked"), this);
    form->addRow(tr("Global Fade"), fade_);
    textColour_ = ColourBox(false, this);
    form->addRow(tr("Cue Text"), textColour_);
    backColour_ = ColourBox(true, this);
    form->addRow(tr("Cue Background"), backColour_);
    cueType_ = new QComboBox(this);
    // Item data holds the stored cue type, 0 or 2, which TakeValues reads back.
    cueType_->addItem(tr("Sound"), 0);
    cueType_->addItem(tr("Video"), 2);
    form->addRow(tr("Cue Type"), cueType_);
    advance_ = new QComboBox(this);
    // The stored advance value is this combo's index, so the entries must stay in this order.
    advance_->addItems({tr("NO Auto Adv"), tr("Adv at End"), tr("Adv at Start"), tr("Adv at Fade")});
    form->addRow(tr("Cue Advance"), advance_);
    advWait_ = Edit(5, tr("Time is in MilliSeconds"), this);
    // Hidden, but still filled and read like the visible fields.
    advWait_->setVisible(false);

    // A flat button serves as the row's caption so clicking the caption reloads the device list.
    deviceLabel_ = new QPushButton(tr("Cue Device"), this);
    deviceLabel_->setFlat(true);
    deviceLabel_->setToolTip(tr("Click to reload Device list"));
    deviceLabel_->setObjectName(QStringLiteral("lblDevice"));
    device_ = new QComboBox(this);
    device_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    device_->setMinimumContentsLength(8);
    form->addRow(deviceLabel_, device_);
    connect(deviceLabel_, &QPushButton::clicked, this, [this] {
        TakeValues();
        core_.ReloadDevices();
        FillDevices();
    });
    connect(device_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // clear and addItems fire this signal while FillDevices runs; the guard stops them from
        // overwriting the chosen device with index 0.
        if (filling_ || i < 0) return;
        core_.Values().deviceEntry = i;
        core_.Values().deviceName = device_->itemText(i);
        device_->setToolTip(device_->itemText(i));
    });
    // layout() is the QVBoxLayout made in the constructor, which the cast relies on.
    static_cast<QVBoxLayout*>(layout())->addLayout(form);

    auto* set = new QHBoxLayout;
    setCues_ = new QPushButton(tr("Set Cues "), this);
    setCues_->setToolTip(tr("Set Cuelist to Cue Device"));
    setSpeakers_ = new QPushButton(tr("Set Speakers"), this);
    setSpeakers_->setToolTip(tr("Set all speakers per selected Cue"));
    set->addWidget(setCues_);
    set->addWidget(setSpeakers_);
    static_cast<QVBoxLayout*>(layout())->addLayout(set);
    connect(setCues_, &QPushButton::clicked, this, [this] {
        TakeValues();
        // ShowValues runs afterwards so the controls show whatever SetCues changed.
        core_.SetCues();
        ShowValues();
    });
    connect(setSpeakers_, &QPushButton::clicked, this, [this] {
        TakeValues();
        // Passes the show's current row as the cue whose speakers apply to all cues.
        core_.SetSpeakers(show_.Show().CurrentRow());
        ShowValues();
    });

    auto* more = new QFormLayout;
    volume_ = Edit(3, tr("Set to less than 100 to allow headroom"), this);
    more->addRow(tr("Volume %"), volume_);
    static_cast<QVBoxLayout*>(layout())->addLayout(more);
    auto* checks = new QHBoxLayout;
    addControl_ = new QCheckBox(tr("Add Control"), this);
    addControl_->setToolTip(tr("Auto add a Control cue to each new cue"));
    autoColour_ = new QCheckBox(tr("Auto Color"), this);
    autoColour_->setToolTip(tr("Color cue same as Hint"));
    checks->addWidget(addControl_);
    checks->addWidget(autoColour_);
    static_cast<QVBoxLayout*>(layout())->addLayout(checks);
}

void DefaultsDialog::BuildNetwork() {
    // The OSC group's title comes from the core rather than from a fixed caption.
    auto* osc = new QGroupBox(core_.OscGroupTitle(), this);
    auto* oscForm = new QFormLayout(osc);
    oscForm->setVerticalSpacing(2);
    oscHost_ = Edit(16, tr("IP address to Connect to"), osc);
    oscSend_ = Edit(5, tr("Port # to Send out"), osc);
    oscListen_ = Edit(5, tr("Port # to Listen to"), osc);
    oscForm->addRow(tr("Send IP"), oscHost_);
    oscForm->addRow(tr("Send Port"), oscSend_);
    oscForm->addRow(tr("Listen Port"), oscListen_);
    layout()->addWidget(osc);

    auto* mixer = new QGroupBox(tr("Mixer Setup"), this);
    auto* mixerForm = new QFormLayout(mixer);
    mixerForm->setVerticalSpacing(2);
    mixerIp_ = Edit(16, tr("Mixer IP address"), mixer);
    mixerPort_ = Edit(5, tr("Port # Mixer listens to"), mixer);
    range_ = Edit(5, tr("Begin-End Channel range of mics"), mixer);
    connected_ = new QLabel(tr("Connected to Mixer"), mixer);
    mixerForm->addRow(tr("Mixer IP"), mixerIp_);
    mixerForm->addRow(tr("Mixer Port"), mixerPort_);
    mixerForm->addRow(tr("Chnl Range"), range_);
    mixerForm->addRow(connected_);
    layout()->addWidget(mixer);
}

void DefaultsDialog::BuildDmx() {
    auto* dmx = new QGroupBox(tr("DMX Setup"), this);
    auto* v = new QVBoxLayout(dmx);
    v->setSpacing(2);
    auto* radios = new QHBoxLayout;
    usb_ = new QRadioButton(tr("USB"), dmx);
    artNet_ = new QRadioButton(tr("ArtNet"), dmx);
    none_ = new QRadioButton(tr("None"), dmx);
    radios->addWidget(usb_);
    radios->addWidget(artNet_);
    radios->addWidget(none_);
    v->addLayout(radios);
    auto* row = new QHBoxLayout;
    interface_ = new QLineEdit(dmx);
    interface_->setMaxLength(16);
    interface_->setToolTip(tr("IP address to Connect to"));
    interface_->setPlaceholderText(tr("Interface"));
    poll_ = new QPushButton(tr("Poll"), dmx);
    poll_->setToolTip(tr("Find ArtNet units"));
    row->addWidget(interface_, 1);
    row->addWidget(poll_);
    v->addLayout(row);
    nodes_ = new QListWidget(dmx);
    nodes_->setMaximumHeight(40);
    v->addWidget(nodes_);
    layout()->addWidget(dmx);

    // Switching the output acts at once, as the operator clicks.
    connect(usb_, &QRadioButton::clicked, this, [this] {
        // ShowDmx then refreshes the radio buttons, interface field, Poll button and node list
        // from the core.
        core_.ChooseUsb();
        ShowDmx();
    });
    connect(artNet_, &QRadioButton::clicked, this, [this] {
        core_.ChooseArtNet();
        ShowDmx();
    });
    connect(none_, &QRadioButton::clicked, this, [this] {
        core_.ChooseNone();
        ShowDmx();
    });
    connect(interface_, &QLineEdit::textEdited, this,
            [this](const QString& text) { core_.InterfaceEdited(text); });
    // ShowDmx's clear, addItems and setCurrentRow fire this signal, so a change during filling, or
    // an empty text, is ignored.
    connect(nodes_, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (filling_ || text.isEmpty()) return;
        interface_->setText(text);
        core_.InterfaceEdited(text);
    });
    connect(poll_, &QPushButton::clicked, this, [this] {
        // Poll stays disabled until the callback runs ShowDmx, which reads PollEnabled and the
        // core's node list; the list passed to the callback is not used.
        poll_->setEnabled(false);
        core_.Poll([this](const QStringList&) { ShowDmx(); });
    });
}

void DefaultsDialog::ShowValues() {
    filling_ = true;
    const DefaultsValues& v = core_.Values();
    fade_->setText(v.fadeDur);
    SelectColour(textColour_, v.textColor);
    SelectColour(backColour_, v.bgndColor);
    // A stored cue type of 2 selects Video; any other value selects Sound.
    cueType_->setCurrentIndex(v.cueType == 2 ? 1 : 0);
    advance_->setCurrentIndex(v.advance);
    advWait_->setText(v.advWait);
    volume_->setText(v.cueVolume);
    addControl_->setChecked(v.addControl);
    autoColour_->setChecked(v.autocolor);
    oscHost_->setText(v.oscHost);
    oscSend_->setText(v.oscSend);
    oscListen_->setText(v.oscListen);
    mixerIp_->setText(v.mixerIp);
    mixerPort_->setText(v.mixerPort);
    range_->setText(v.channelRange);
    // Cleared here because FillDevices and ShowDmx set and clear the flag themselves.
    filling_ = false;
    FillDevices();
    ShowDmx();
    ShowMixerConnected(core_.MixerConnected());
}

void DefaultsDialog::TakeValues() {
    DefaultsValues& v = core_.Values();
    v.fadeDur = fade_->text();
    v.textColor = textColour_->currentData().toInt();
    v.bgndColor = backColour_->currentData().toInt();
    v.cueType = cueType_->currentData().toInt();
    v.advance = advance_->currentIndex();
    v.advWait = advWait_->text();
    v.cueVolume = volume_->text();
    v.addControl = addControl_->isChecked();
    v.autocolor = autoColour_->isChecked();
    v.oscHost = oscHost_->text();
    v.oscSend = oscSend_->text();
    v.oscListen = oscListen_->text();
    v.mixerIp = mixerIp_->text();
    v.mixerPort = mixerPort_->text();
    v.channelRange = range_->text();
    // The DMX interface field is taken here, although it is filled by ShowDmx rather than by
    // ShowValues.
    v.artPort = interface_->text();
}

void DefaultsDialog::FillDevices() {
    // The list as the engine knows it now: a device gone since the last look is simply absent.
    filling_ = true;
    const QStringList names = core_.DeviceNames();
    device_->clear();
    device_->addItems(names);
    DefaultsValues& v = core_.Values();
    if (!names.isEmpty()) {
        // An entry beyond the list is clamped: entry 5 with three devices becomes 2, and the name
        // becomes that device's. An empty list leaves both entry and name unchanged.
        v.deviceEntry = std::clamp(v.deviceEntry, 0, int(names.size()) - 1);
        device_->setCurrentIndex(v.deviceEntry);
        v.deviceName = names.at(v.deviceEntry);
    }
    // The tooltip shows the whole name, which the narrow combo may cut off.
    device_->setToolTip(device_->currentText());
    filling_ = false;
}

void DefaultsDialog::ShowDmx() {
    filling_ = true;
    const DefaultsValues& v = core_.Values();
    usb_->setChecked(v.dmx == DmxChoice::Usb);
    artNet_->setChecked(v.dmx == DmxChoice::ArtNet);
    none_->setChecked(v.dmx == DmxChoice::None);
    // setText moves the cursor to the end, so the text is set only when the core's value differs
    // from what is typed.
    if (interface_->text() != v.artPort) interface_->setText(v.artPort);
    poll_->setEnabled(core_.PollEnabled());
    const QStringList nodes = core_.Nodes();
    nodes_->clear();
    nodes_->addItems(nodes);
    // The first node is selected while filling_ is set, so it is not copied into the interface
    // field.
    if (!nodes.isEmpty()) nodes_->setCurrentRow(0);
    filling_ = false;
}

void DefaultsDialog::ShowMixerConnected(bool connected) {
    // Mixer commands go out over UDP and the desk answers nothing: the link only knows that it has
    // an address to send to, which is what the label says; it never claims a desk that is there.
    connected_->setEnabled(connected);
    // The label is styled only through its enabled state.
    connected_->setStyleSheet(QString());
    connected_->setText(connected ? tr("Mixer commands go to this address (the desk does not answer)")
                                  : tr("No mixer address to send to"));
}

void DefaultsDialog::showEvent(QShowEvent* event) {
    // The device list is read again every time the dialog is shown, before the base class shows
    // it.
    FillDevices();
    QDialog::showEvent(event);
}

void DefaultsDialog::SaveClicked() {
    TakeValues();
    // Any other save result leaves the dialog open with its values as they are.
    if (core_.Save() == DefaultsSettings::SaveResult::Saved) accept();
}

}  // namespace nv
