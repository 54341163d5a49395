#pragma once
// Options > "Set Defaults": the defaults for new cues, the output device, the OSC and mixer
// network settings and the DMX output. A thin view over DefaultsSettings: the controls show its
// values, and Save, the device reload, "Set Cues ", "Set Speakers" and the DMX choice are its
// operations. Both Save and Exit end the dialog with the OK result; a Save the core refuses keeps
// it open.
//
// Threads: main thread only.
#include <QDialog>

#include "app/core/DefaultsSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace nv {

class MainShow;

class DefaultsDialog : public QDialog {
    Q_OBJECT
  public:
    // `dmx`: the DMX output to drive; null for the program's own.
    explicit DefaultsDialog(MainShow& show, QWidget* parent = nullptr, DmxOutput* dmx = nullptr);

    DefaultsSettings& Core() { return core_; }

    QLineEdit* fadeEdit() const { return fade_; }
    QLineEdit* volumeEdit() const { return volume_; }
    QLineEdit* oscHostEdit() const { return oscHost_; }
    QLineEdit* oscSendEdit() const { return oscSend_; }
    QLineEdit* oscListenEdit() const { return oscListen_; }
    QLineEdit* mixerIpEdit() const { return mixerIp_; }
    QLineEdit* mixerPortEdit() const { return mixerPort_; }
    QLineEdit* rangeEdit() const { return range_; }
    QLineEdit* interfaceEdit() const { return interface_; }
    QComboBox* deviceList() const { return device_; }
    QPushButton* deviceLabel() const { return deviceLabel_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* exitButton() const { return exit_; }
    QPushButton* pollButton() const { return poll_; }
    QRadioButton* usbButton() const { return usb_; }
    QRadioButton* artNetButton() const { return artNet_; }
    QRadioButton* noneButton() const { return none_; }
    QLabel* mixerIndicator() const { return connected_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildCueDefaults();
    void BuildNetwork();
    void BuildDmx();
    // Controls from the core's values, and back.
    void ShowValues();
    void TakeValues();
    void FillDevices();
    void ShowDmx();
    void ShowMixerConnected(bool connected);
    void SaveClicked();

    MainShow& show_;
    DefaultsSettings core_;
    QLineEdit* fade_ = nullptr;
    QComboBox* textColour_ = nullptr;
    QComboBox* backColour_ = nullptr;
    QComboBox* cueType_ = nullptr;
    QComboBox* advance_ = nullptr;
    QLineEdit* advWait_ = nullptr;
    QPushButton* deviceLabel_ = nullptr;
    QComboBox* device_ = nullptr;
    QPushButton* setCues_ = nullptr;
    QPushButton* setSpeakers_ = nullptr;
    QLineEdit* volume_ = nullptr;
    QCheckBox* addControl_ = nullptr;
    QCheckBox* autoColour_ = nullptr;
    QLineEdit* oscHost_ = nullptr;
    QLineEdit* oscSend_ = nullptr;
    QLineEdit* oscListen_ = nullptr;
    QLineEdit* mixerIp_ = nullptr;
    QLineEdit* mixerPort_ = nullptr;
    QLineEdit* range_ = nullptr;
    QLabel* connected_ = nullptr;
    QRadioButton* usb_ = nullptr;
    QRadioButton* artNet_ = nullptr;
    QRadioButton* none_ = nullptr;
    QLineEdit* interface_ = nullptr;
    QPushButton* poll_ = nullptr;
    QListWidget* nodes_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* exit_ = nullptr;
    bool filling_ = false;
};

}  // namespace nv
