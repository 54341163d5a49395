#pragma once
// The main window: the cue list, the transport and level controls, the clock and the menus. It
// shows the program's show state (MainShow) and forwards the operator's actions to it; the show
// logic itself lives in the core.
//
// Threads: main thread only.
#include <QMainWindow>
#include <QPointer>

#include "cuelist/CueList.h"
#include "cuelist/CueListColours.h"
#include "support/CpuMeter.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

namespace nv {

enum class EditorMode;

class MainShow;
class WidgetOperator;
class CueListView;
class StyleManager;
class SystemVolume;
class ShowMenus;
class WebRemoteIndicator;
class Fader;

class TNVForm1 : public QMainWindow, private CueLoadObserver {
    Q_OBJECT
  public:
    TNVForm1(MainShow& show, WidgetOperator& op, StyleManager& styles, SystemVolume* systemVolume,
             QWidget* parent = nullptr);
    ~TNVForm1() override;

    // After the show's FormCreate: take over the settings that shape the window.
    void ApplySettings();

    CueListView* Cuelist() const { return cuelist_; }
    QPushButton* PlayButton() const { return btnPlay_; }
    CueListColours& Colours() { return colours_; }

    // Lays out the window for its size and the screen density.
    void ReDraw();
    // Repaints the list in the chosen scheme (Light, Dark or Black).
    void SetColor();

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CueLoadFinished() override;
    void BuildControls();
    void BuildMenus();
    void BindFader(QSlider* slider, Fader& fader);
    void RowSelected(int row);
    void UpdatePlayCaption();
    void PanelChanged();
    void ApplyRunMode();
    void HookRemoteIndicators();
    void UpdateDeviceFlag();
    void ShowClockMenu();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ApplyClockColour();
    void ApplyWindowColours(const ListWindowColours& c);
    void ClockTick();
    void menSchemeClick(ListColours scheme);
    void SkinClick(const QString& name);
    void setCueTextFont1Click();
    void menClockClick();
    void OpenWindowssoundtool1Click();
    void HelpTopics1Click();
    void menAboutClick();
    // A left click on a row of the cue list, with or without Shift.
    void ListClick(int row, bool shift);
    // The cue editor's entry points: Edit (and a right-button release on a row), Add.
    void btnEditClick();
    void btnAddClick();
    void btnInsertClick();
    // Add and Insert: the editor preset for a new cue from the settings' defaults.
    // `dropped`: a file dropped onto the window, preset as the cue's file and description.
    void OpenNewCue(EditorMode mode, const QString& dropped = QString());
    // Files dropped onto the window: one new cue each, in order, until one is not saved.
    void DropFiles(const QStringList& paths);
    void ListRightClick(int row, bool shift);
    // The list buttons and the Edit menu's entries are enabled when they can act.
    void UpdateListButtons();
    void UpdateEditActions();
    void CutClick();
    void RememberBounds();

    MainShow& show_;
    WidgetOperator& op_;
    StyleManager& styles_;
    SystemVolume* systemVolume_;
    CueListColours colours_;
    CpuMeter cpu_;

    QGroupBox* cueListBox_ = nullptr;
    QGroupBox* levels_ = nullptr;
    class RunningCues* running_ = nullptr;
    CueListView* cuelist_ = nullptr;
    QPushButton* btnPlay_ = nullptr;
    QList<QPushButton*> editButtons_;
    QList<QPushButton*> transportButtons_;
    QPushButton* btnPause_ = nullptr;
    QPushButton* btnQfade_ = nullptr;
    QSlider* rxSlider1_ = nullptr;
    QSlider* rxSlider2_ = nullptr;
    QSlider* pan1_ = nullptr;
    QSlider* mvol_ = nullptr;
    QCheckBox* linked_ = nullptr;
    QLabel* cueTime_ = nullptr;
    QLabel* timeLeft_ = nullptr;
    QLabel* clock_ = nullptr;
    QToolButton* cpuIndicator_ = nullptr;
    ShowMenus* menus_ = nullptr;
    class PositionPopup* position_ = nullptr;
    class CueEditorDialog* editor_ = nullptr;
    QLabel* oscFlag_ = nullptr;
    WebRemoteIndicator* webFlag_ = nullptr;  // "!" while a web remote page is connected
    QLabel* lightFlag_ = nullptr;  // "NV Lighting is connected"
    QLabel* syncPanel_ = nullptr;
    QLabel* deviceFlag_ = nullptr;  // shown while a sound device's output is lost
    class StatusRow* statusRow_ = nullptr;
    QTimer* clockTimer_ = nullptr;

    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QList<QAction*> listActions_;  // Cut, Copy, Paste, Delete
    QAction* autoOpen_ = nullptr;
    QAction* autoInc_ = nullptr;
    QAction* keepAlive_ = nullptr;
    QAction* restore_ = nullptr;
    QActionGroup* schemeGroup_ = nullptr;
    QActionGroup* styleGroup_ = nullptr;
    QActionGroup* captionGroup_ = nullptr;
    QMenu* styleMenu_ = nullptr;

    bool shownOnce_ = false;
};

}  // namespace nv
