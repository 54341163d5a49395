#pragma once
// The File menu's own commands: a new show, open one, the recently used shows, a backup copy
// (with or without its media), and appending another show's cues. Every command that leaves the
// open show first makes a time-stamped backup of it and puts it at the top of the recent list;
// every one ends by reading the show that is then current.
//
// Threads: main thread only. The questions, file choosers and list reads run nested event loops.
#include <QString>
#include <QStringList>
#include <functional>

#include "cuelist/RecentFiles.h"

namespace nv {

class MainShow;
class SettingsAccess;

class FileCommands {
  public:
    explicit FileCommands(MainShow& show);

    void Load(const SettingsAccess& settings);
    void Save(SettingsAccess& settings) const;
    const RecentFiles& Recent() const { return recent_; }

    // Before the open show is left: its forced backup, and it goes to the top of the recent list.
    void LeaveShow();
    // Makes `path` the current show and reads it; the first cue is selected. False when the read
    // did not take (the previous list stays).
    bool OpenShow(const QString& path);
    // Adds `path` to the recent list and tells the menu.
    void AddToRecent(const QString& path);

    void NewShow();
    void OpenChosen();
    void OpenRecent(int index);
    void BackupSaveAs();
    void Append();

    // The recent list changed: the menu builds its entries again.
    std::function<void()> onRecentChanged;
    // A new, empty show is current: the desktop program opens the editor for its first cue.
    std::function<void()> onNewShow;

    // Where the choosers start: the open show's folder, else the program folder.
    QString StartFolder() const;

  private:
    // "Shows" in the program folder, or the program folder itself when there is none.
    QString ShowsFolder() const;
    // The current show's name is what the next start opens.
    void RememberCurrent();
    // Writes the backup copy of the open show at `target`; with `withMedia` its media are copied
    // beside it and the copy names them by file name alone. Media that could not be copied are
    // listed in `notCopied` and keep their old names.
    bool WriteBackup(const QString& target, bool withMedia, QStringList& notCopied, QString& error);

    MainShow& show_;
    RecentFiles recent_;
};

}  // namespace nv
