#pragma once
// The program's show state and its life: what the main window holds, created and closed in the
// fixed start-up and shutdown sequence, without any widget. The desktop window shows it and
// forwards its events here; the headless program drives it directly.
//
// Threads: main thread only. Waits inside (Delay) run nested event loops; the StartingUp,
// Closing and Reading flags keep handlers that run meanwhile away from half-built state.
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "app/core/LightingControl.h"
#include "app/core/MainSettings.h"
#include "app/core/RemoteControl.h"
#include "app/core/ShowParticipant.h"
#include "app/core/VideoControl.h"
#include "audio/CueChannels.h"
#include "audio/OutputDevices.h"
#include "cuelist/CueBackup.h"
#include "cuelist/CueList.h"
#include "cuelist/Settings.h"
#include "show/LevelFaders.h"
#include "show/ShowClock.h"
#include "show/ShowControl.h"
#include "support/Fader.h"

namespace nv {

class OperatorPort;
class TimecodeControl;
class CueEditor;
class ListCommands;
class FileCommands;

// Where the program's files are (support/ProgramLayout.h has the two layouts).
struct ProgramPaths {
    QString programPath;    // the program file itself
    QString programFolder;  // its folder, without a trailing separator
    QString settingsPath;   // norvane.ini
    QString dataFolder;     // velmori-page/ and docs/: the program folder, or <prefix>/share/norvane
    QString userFolder;     // velmori.ini, SDbutton.txt: the program folder, or ~/.config/norvane
    bool installed = false;
    // All from the program file's location. An installed program's first start copies the site
    // defaults into the user's new settings file.
    static ProgramPaths ForProgram(const QString& programPath);
};

class MainShow {
  public:
    MainShow(OperatorPort& op, ProgramPaths paths);
    ~MainShow();

    void AddParticipant(ShowParticipant* p) { participants_.push_back(p); }

    // Window creation: settings, command line, show state, engine, participants. `arguments` are
    // the command-line arguments after the program name. `designBounds` stand in for window bounds
    // the settings file lacks.
    // False when the program cannot run (the audio engine is not the one it was built for); the
    // caller ends the program after the message.
    bool FormCreate(const QStringList& arguments, const QRect& designBounds = QRect(100, 100, 1024, 700));
    // The deferred start-up step, run once the window is shown.
    void DeferredStartup();
    // Each time the window becomes active; the first one opens the show.
    void FormActivate();
    // The close request and the close. `normalWindow`: the window is neither maximised nor
    // minimised, so its bounds are saved.
    void FormCloseQuery();
    void FormClose(bool normalWindow);
    // An error no command caught: back up the cue file first, then tell the operator (refused or
    // closed network connections are not worth a message).
    void AppException(const QString& message);

    void KeepTimerTimer();
    void menKeepAliveClick();
    void menFileClick();
    void RestoresoundClick();
    // Asks whoever runs the program to close it (the window, or the headless loop).
    void menExitClick();

    CueList& Cues() { return cues_; }
    MainSettings& Options() { return options_; }
    const ProgramPaths& Paths() const { return paths_; }
    OperatorPort& Operator() { return op_; }
    Settings& SettingsFile() { return settings_; }
    CueBackups& Backups() { return backups_; }
    OutputDevices& Devices() { return devices_; }
    CueChannels& Channels() { return channels_; }
    LevelFaders& Levels() { return levels_; }
    // Selection, Go, the transport and the run timer.
    ShowControl& Show() { return *control_; }
    ShowState& State() { return control_->State(); }
    // The wall clock's events and the show timer.
    ShowClock& Clock() { return clock_; }
    // Text commands, OSC, play-button sync, Stream Deck.
    RemoteControl& Remote() { return *remote_; }
    // The DMX output and the lighting program's link.
    LightingControl& Lighting() { return *lighting_; }
    // The video players' link and the video cues.
    VideoControl& Video() { return *video_; }
    // Time code in and out, MIDI Show Control.
    TimecodeControl& Timecode() { return *timecode_; }
    // The cue editor's model (the desktop program's dialog shows it).
    CueEditor& Editor() { return *editor_; }
    // Delete, copy, paste, renumber, undo and redo of the list.
    ListCommands& List() { return *list_; }
    // New, Open, the recent shows, backup copies and appending.
    FileCommands& Files() { return *files_; }
    bool KeepTimerActive() const { return keepTimer_.isActive(); }
    bool ActivatedOnce() const { return activatedOnce_; }

    // Options > Run Mode: leaving a Laptop mode asks for a restart; the show is read again in the
    // new mode.
    void SetRunMode(int mode);

    // Makes `row` the selected cue and prepares it as the next one to fire.
    void SelectRow(int row);

    // Faders the window shows: level left and right, pan, master.
    Fader RxSlider1{0, 100, 80};
    Fader RxSlider2{0, 100, 80};
    Fader Pan1{-100, 100, 0};
    Fader MVol{0, 100, 100};

    bool StartingUp = false;
    bool Closing = false;
    bool PositionWindowShown = false;
    QString StreamDeckFile;
    QString ManualPath;

    // Sound devices whose output went away (a sound server restarted, a card unplugged), by number:
    // their cues play on silently until the engine has the output back. Each change is logged.
    const std::set<int>& LostDevices() const { return lostDevices_; }

    // Hooks the view installs.
    std::function<void()> onCloseRequested;
    // A device was lost or came back (or a lesser notice about it); `text` names it.
    std::function<void(int device, bool lost, const QString& text)> onDeviceState;
    std::function<void(int row)> onRowSelected;
    std::function<void()> onOptionsChanged;

  private:
    void ApplyCommandLine(const QStringList& arguments);
    void DeviceStateChanged(int device, bool lost, const QString& text);
    QString FromProgramFolder(const QString& name) const;

    OperatorPort& op_;
    ProgramPaths paths_;
    Settings settings_;
    MainSettings options_;
    CueList cues_;
    CueBackups backups_;
    OutputDevices devices_;
    CueChannels channels_;
    LevelFaders levels_;
    std::unique_ptr<ShowControl> control_;
    std::unique_ptr<RemoteControl> remote_;
    std::unique_ptr<VideoControl> video_;
    std::unique_ptr<CueEditor> editor_;
    std::unique_ptr<ListCommands> list_;
    std::unique_ptr<FileCommands> files_;
    std::unique_ptr<LightingControl> lighting_;
    std::unique_ptr<TimecodeControl> timecode_;
    ShowClock clock_;
    QTimer clockTimer_;
    bool engineStarted_ = false;
    QTimer keepTimer_;
    std::vector<ShowParticipant*> participants_;
    bool activatedOnce_ = false;
    bool openFromCommandLine_ = false;
    std::set<int> lostDevices_;
};

}  // namespace nv
