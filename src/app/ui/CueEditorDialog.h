#pragma once
// The cue editor's window: every control of every cue kind, bound to the editor model (the show's
// CueEditorFields and the CueEditor's flags). Loading copies the form into the controls, a change
// copies the control back and marks the cue modified; the buttons run the model's checks, save,
// test and exit. The per-kind layout shows the video controls for video cues and the sound
// controls otherwise, and the file field's caption says what the kind expects there.
//
// Threads: main thread only.
#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace nv {

class MainShow;
class CueEditor;
class EditorMeters;
class LevelMeterFeed;
class TRLed;

class SpeakerOptionsDialog;
class VideoTrimDialog;
class WaveformDialog;

class CueEditorDialog : public QDialog {
    Q_OBJECT
  public:
    CueEditorDialog(MainShow& show, QWidget* parent);
    ~CueEditorDialog() override;

    // Shows the editor modally over the model as it stands (OpenForEdit or OpenForNew ran).
    int Run();
    // Copies the form into the controls / the controls into the form.
    void Load();
    void Store();

    // "Save/Add" asks the main window for the next new cue.
    std::function<void()> onAddNext;

    // The buttons, for the main window's keys and for tests.
    void SaveClicked();
    void SaveAddClicked();
    void ExitClicked();
    void TestClicked();
    void StopClicked();
    // The position arrows, "Same" and "Delete".
    void CueUpClicked();
    void CueDnClicked();
    void CloneClicked();
    void DeleteClicked();

    // Escape: the exit, with its questions.
    void reject() override;
    // Every close: the position is remembered.
    void done(int result) override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // "Matrix": the speaker routing grid; "Start/Stop": the waveform of a sound cue, the trim
    // window's Set Timing for a video cue; "Setup": its Set Shape.
    void MatrixClicked();
    void StartStopClicked();
    void SetupClicked();
    VideoTrimDialog& Trim();
    // A command for the local player of the prepared video cue.
    void SendToVideoPlayer(const QString& command);
    void Build();
    void ApplyKindLayout();
    void LabelText();
    void KindChosen();
    void FocusField();
    void LevelLabels();
    QSlider* Slider(const char* name, int min, int max, Qt::Orientation o, QWidget* parent);
    QLineEdit* Field(const char* name, int maxLength, const QString& allowed, QWidget* parent);
    QCheckBox* Check(const char* name, const QString& caption, QWidget* parent);
    void Changed();
    void Moved(bool down);

    MainShow& show_;
    CueEditor& editor_;
    bool loading_ = false;

    QLineEdit *Edit1_, *Edit2_, *Edit3_, *MixTime_, *fadetime_, *OutTime_, *xfadecue_, *Stimecue_,
        *Stimespot_, *starttime_, *Stoptime_, *Xvpos_, *Yvpos_, *Xvsize_, *Yvsize_;
    QLineEdit* Cuenum_;
    QLabel *Edit2Label_, *temponow_, *tspeed_, *runtime_;
    QList<QLabel*> levelLabels_, eqLabels_;
    QLabel *reverbMix_, *reverbTime_;
    QComboBox *TypeComboBox_, *autoadv_, *cuekey_, *cueaction_, *cardpick_;
    QSlider *RxSlider_[4], *EqSlider_[5], *Reverb1_, *Reverb2_, *temponew_, *vspeed_;
    QCheckBox *slinked_, *elinked_, *loop_, *autofade_, *xfade_, *autoplay_, *TriggerPlay_, *TriggerTime_,
        *maskcheck_, *MonoSwitch_, *vport_[4], *AllSpkr_, *Fspkr_, *Rspkr_, *Cspkr_, *Sspkr_, *SMatrix_;
    QRadioButton *EndBlk_, *Endpict_;
    QGroupBox *eqGroup_, *reverbGroup_, *tempoGroup_, *positionGroup_, *portsGroup_;
    QPushButton* recent_;
    QPushButton* btnSetup_;
    QPushButton *textColour_, *backColour_, *btnSave_, *btnSaveAdd_, *btnExit_, *btnTest_, *btnStop_,
        *btnClone_, *btnDelete_, *CueUp_, *CueDn_;
    TRLed *Led1_, *Led2_;
    std::unique_ptr<LevelMeterFeed> feed_;
    std::unique_ptr<EditorMeters> meters_;
    // Made at their first use and kept: the waveform's player must outlive its late events.
    SpeakerOptionsDialog* speakerOptions_ = nullptr;
    WaveformDialog* waveform_ = nullptr;
    VideoTrimDialog* trim_ = nullptr;
    int matrixMask_ = -1;  // the grid's mask while "Matrix" is ticked
};

}  // namespace nv
