#pragma once
// The open show: the cue file, the cue table loaded from it, the per-cue runtime arrays and the
// grid rows that show it, with the load (ReadCues) that refills all of them from the file.
//
// Threads: main thread only. ReadCues asks the operator questions, which may run nested event
// loops; the Reading flag turns away a second load started from inside one.
#include <QFileInfo>
#include <QString>
#include <array>
#include <vector>

#include "cuelist/CueFile.h"
#include "cuelist/CueGrid.h"
#include "cuelist/CueRuntime.h"
#include "cuelist/CueTable.h"

namespace nv {

class OperatorPort;
class Fader;
class CuePathResolver;

// Other subsystems take part in a load: they switch off what must not see a half-loaded list and
// start what the new list needs.
class CueLoadObserver {
  public:
    virtual ~CueLoadObserver() = default;
    // First step of every load: the web remote must not serve a list that is being replaced.
    virtual void CueLoadStarting() {}
    // The new file is accepted and replaces the current one: stop the run timer, make the first
    // selection after the load stop all playback.
    virtual void CueFileOpening() {}
    // Every row is loaded: start the video players the cues need, reset the playing rows, apply
    // the list colours, accept MIDI input.
    virtual void CueLoadFinished() {}
};

struct CueListConfig {
    QString programFolder;
    int runMode = 0;
    // "From Program Start": the master fader keeps its own level instead of following cues.
    bool masterFromProgramStart = true;
};

inline constexpr int kHotKeySlots = 31;

class CueList {
  public:
    CueList(OperatorPort& op, Fader& masterVolume, CueListConfig config);

    // Loads the cue file into the table, the runtime arrays and the grid, and keeps it open as the
    // current cue file. A file that is missing, cannot be opened or is not a cue file leaves the
    // current show as it was. Record I/O errors throw CueFileError.
    void ReadCues(const QString& mCueFile);

    // A new, empty show: creates `path` (which must not exist yet) and makes it the current cue
    // file with no cues, ready for its first cue. False with `error` when it cannot be created;
    // the current show then stays.
    bool CreateEmpty(const QString& path, QString& error);

    // Clears the time cells of the row and repaints its colour strip from its kind.
    void Setrowcolor(int mrow);
    // Records in the open cue file.
    int CFilesize() const { return file_.Count(); }
    // "Norvane Veltra Plus - using <file>" and the cue list's enabled state.
    void UpdateCaption();

    void AddObserver(CueLoadObserver* o) { observers_.push_back(o); }
    void RemoveObserver(CueLoadObserver* o) { std::erase(observers_, o); }
    void SetRunMode(int mode) { config_.runMode = mode; }
    int RunMode() const { return config_.runMode; }
    void SetMasterFromProgramStart(bool b) { config_.masterFromProgramStart = b; }

    CueTable& Table() { return table_; }
    const CueTable& Table() const { return table_; }
    CueRuntime& Runtime() { return runtime_; }
    CueGrid& Grid() { return grid_; }
    const CueGrid& Grid() const { return grid_; }
    CueFile& File() { return file_; }
    // The cue's name as shown in the grid: cue call, "-", description.
    QString CueName(int row) const { return grid_.Cell(2, row).text; }

    int CurrentRow = 0;
    int LastRow = 0;
    int HighlightRow = 0;
    std::uint32_t HighlightColor = 0;
    std::array<int, kHotKeySlots> HotKeyRows{};
    bool NeedsMainVideo = false;
    bool NeedsSecondVideo = false;
    bool HasPowerCues = false;
    QString CueFileName;  // full path of the open cue file
    QString CueFolder;    // its folder, with a trailing separator
    bool CueFileReady = false;
    bool StopMissingCheck = false;
    bool Reading = false;

  private:
    enum class RowOutcome { Continue, StopLoading };
    RowOutcome LoadRow(int i, const CueRecord& r, CuePathResolver& resolver);
    bool OpenAccepted(const QString& path, CueFile& candidate);
    void LoadEmptyFile();
    // The checked handle becomes the show's file, with its name, folder and the current folder;
    // the observers learn that the show is being replaced.
    void Adopt(CueFile& candidate, const QFileInfo& info);

    OperatorPort& op_;
    Fader& masterVolume_;
    CueListConfig config_;
    CueFile file_;
    CueTable table_;
    CueRuntime runtime_;
    CueGrid grid_;
    std::vector<CueLoadObserver*> observers_;
};

}  // namespace nv
