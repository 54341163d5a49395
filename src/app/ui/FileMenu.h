#pragma once
// The File menu's show commands over the file commands: New, Open, the recent shows (rebuilt
// whenever the list changes), Backup/Save as and Append.
//
// Threads: main thread only.
#include <QObject>

class QMenu;

namespace nv {

class FileCommands;

class FileMenu : public QObject {
  public:
    // Adds the entries to `file` (at its end) and keeps the recent shows' submenu current.
    FileMenu(FileCommands& files, QMenu* file, QObject* parent);

  private:
    void ShowRecent();

    FileCommands& files_;
    QMenu* recent_ = nullptr;
};

}  // namespace nv
