#pragma once
// The File menu's import, export and collection commands: the cue list as CSV or as a plain
// description list, shows of three older program versions brought into today's format, a show
// made from a set of media files, an M3U playlist of a folder, and a show's media found again
// after they moved. Every command but the two exports ends with the show it made or changed
// read as the current show; leaving the open show for another one backs it up and lists it
// among the recent shows first (FileCommands).
//
// A new show file is written whole beside its final name and renamed into place, so a failure
// or a kill leaves no half-written show; a change to the open show's own file goes through its
// edit history, so it can be undone. Write failures throw CueFileError to the application's
// error handler, as every record I/O error does.
//
// Threads: main thread only. The dialogs and the list reads run nested event loops.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "cuelist/CueRecord.h"
#include "cuelist/NewRecordDefaults.h"
#include "cuelist/OldCueRecords.h"
#include "cuelist/ShowFromFiles.h"

namespace nv {

class MainShow;

class ShowFileTools {
  public:
    explicit ShowFileTools(MainShow& show);

    void ExportCsv();
    void ExportDescriptions();
    void Import(OldCueFormat format);
    void CreateFromFiles();
    void CreatePlaylist();
    void Relocate();

    // The "Options" question of a show made from files. Unset (the headless program), the new
    // show gets the choices a fresh dialog shows: nothing ticked, a one-second fade in.
    std::function<ShowFromFilesOptions()> askOptions;

    // What records built without the editor take from the settings and the master fader now.
    NewRecordDefaults Defaults();

  private:
    bool IsOpenShow(const QString& path) const;
    // Puts `records` into the show file at `path`: through the edit history when it is the open
    // show, else written whole beside it and renamed into place.
    void WriteShow(const QString& path, const std::vector<CueRecord>& records, const QString& what);
    // Leaves the open show (when `path` is another one) and reads `path` as the current show.
    void OpenResult(const QString& path);

    MainShow& show_;
};

}  // namespace nv
