#pragma once
// The cue editor without its window: the form (the show's CueEditorFields, which every selection
// loads), the editor's flags, the kind shown, and the operations the dialog's buttons run: open
// for edit, add or insert, the checks of the file field, save, and exit. The dialog binds its
// controls to the form and calls these; the checks and the save run the same without it.
//
// Messages go to the operator port; a check that fails names the field that should take the focus.
//
// Threads: main thread only. A save re-reads the show (ReadCues), which may ask questions and run
// nested event loops.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "cuelist/CueRecord.h"
#include "editor/EditorSettings.h"
#include "editor/RecentCommands.h"
#include "show/CueEditorFields.h"

namespace nv {

class ShowControl;
class CueBackups;
class OperatorPort;

enum class EditorMode { Edit, Add, Insert };

// The field a failed check sends the operator to.
enum class EditorField {
    None,
    Edit1,
    Edit2,
    TypeList,
    Stimecue,
    Stimespot,
    fadetime,
    Stoptime,
    xfadecue,
    MixTime
};

struct EditorState {
    bool EditActive = false;
    bool CueModified = false;
    bool TrimModified = false;
    bool SaveAndStay = false;
    bool MovePending = false;
    bool CloseAllowed = false;
    bool FolderEntered = false;
    bool Vamped = false;
    bool NewCue = false;          // made by Add: the control cue of AddControl follows it
    long long VideoDuration = 0;  // tenths of a second, 0 when unknown
    int NetPortMask = 0;
    int SpeakerMask = 0;
    int Cuenum = 1;           // the cue's line number, or the position typed for a move
    QString CuenumHint;       // the position field's hint (empty: none)
    bool MovingBusy = false;  // a move runs: further arrow presses are ignored
    bool SaveEnabled = true;  // "Save" and "Save/Add": off after a move or a typed position
    bool actionEnabled = false;
    EditorMode mode = EditorMode::Edit;
    EditorField focus = EditorField::None;
};

class CueEditor {
  public:
    CueEditor(ShowControl& show, CueBackups& backups, OperatorPort& op);

    CueEditorFields& Form();
    EditorState& State() { return state_; }
    const EditorState& State() const { return state_; }
    EditorSettings& Settings() { return settings_; }
    // The recent free commands of OSC and mixer cues (none kept until a file is given).
    RecentCommands& Recent() { return recent_; }
    ShowControl& Show() { return show_; }
    OperatorPort& Op() { return op_; }
    CueBackups& Backups() { return backups_; }

    // "Edit an existing Cue", "Adding a new Cue", "Inserting a new Cue".
    QString Caption() const;
    // The kind code the type list shows ("2" for "Sound", ...), empty when none is chosen.
    QString KindCode() const;
    void SetKind(const QString& kind);

    // Edit: the selected cue as loaded. False (with "No cue selected") when there is none.
    bool OpenForEdit();
    // Add and Insert: the form preset for a new cue from the defaults.
    struct NewCueDefaults {
        int cueVolume = 80;
        int fadeDur = 10;
        QString cueType = QStringLiteral("2");
        int advance = 0;
        int device = 1;
        int speakers = 15;
        // Colours of the cue's text and background, as the settings hold them (Windows colour
        // values, 0x00BBGGRR); the background defaults to the button face.
        std::int32_t textColor = 0;
        std::int32_t bgndColor = 0xF0F0F0;
        QString call;               // the cue call (Add with auto increment)
        QString description, file;  // a dropped file
    };
    void OpenForNew(EditorMode mode, const NewCueDefaults& defaults);

    // The master volume the record stores, and the media's length for video cues (tenths).
    std::function<int()> masterLevel = [] { return 100; };
    std::function<long long(const QString& path)> mediaDuration = [](const QString&) { return 0LL; };
    // The channel count of the current cue's stream (0 when none).
    std::function<int()> currentStreamChannels = [] { return 0; };
    // Speakers of the current output device.
    std::function<int()> outputSpeakers = [] { return 2; };
    // After the save re-read the show: the view shows the list again.
    std::function<void()> onListReread;
    // A save changed the show's records (for the edit history).
    std::function<void(const QString& what, const std::vector<CueRecord>& before,
                       const std::vector<CueRecord>& after)>
        onRecordsChanged;

    // Marks the form changed (the dialog's change handlers).
    void Modified() {
        if (state_.EditActive) state_.CueModified = true;
    }

    // The checks of the file field (full, and the quick one when the field is left), and the save.
    // False when the cue was refused (the message was shown, `State().focus` names the field).
    bool Edit2Test();
    void Edit2ExitTest();
    bool SaveClicked();

    // The action and advance lists were changed: their checks (messages, a corrected choice).
    // ActionChosen is false when the editor must close without saving (a command cue cannot wait).
    bool ActionChosen();
    void AdvanceChosen();

    // The position field was typed into: the cue moves there with the next arrow press.
    void CuenumTyped(int position);
    // The arrows: the cue one place up or down, or to the typed position (either arrow). Refused
    // while the form has unsaved changes. Each press is one step of the show's edit history.
    void CueUpClick();
    void CueDnClick();
    // "Same": the previous cue's settings into the form. False when there is no previous cue.
    bool CloneClick();
    // "Delete": the list's delete of this cue (with its question). True when the cue was deleted
    // and the exit ran, so the editor closes.
    bool DeleteClick();

    // A change of the show's records through the show's edit history: the whole list after the
    // change from the list before it. False (with `error`) when the file could not be written.
    // Unset, the change is written to the file without a history.
    using RecordsChange = std::function<std::vector<CueRecord>(std::vector<CueRecord>)>;
    std::function<bool(const QString& what, const RecordsChange& change, QString* error)> applyEdit;
    // The list's delete of the selected cue (question, write, the list read again).
    std::function<void()> deleteSelected;

    // The exit: asks about a typed position not moved to yet (moving on Yes), about unsaved
    // changes (saving on Yes) and about an empty show. True when the
    // editor may close.
    bool Exit();
    // The end of every way out of the editor, without questions: the list is read again and the
    // cue the editor worked on is prepared as the next one to fire.
    void Leave();

  private:
    ShowControl& show_;
    CueBackups& backups_;
    OperatorPort& op_;
    EditorState state_;
    EditorSettings settings_;
    RecentCommands recent_;
};

}  // namespace nv
