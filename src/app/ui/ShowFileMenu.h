#pragma once
// The File menu's import, export and collection entries. Each forwards to the core's
// ShowFileTools; the "Options" question of a show made from files is this program's dialog.
//
// Threads: main thread only.
class QMenu;
class QWidget;

namespace nv {

class MainShow;

// Adds the entries to `file`. The commands live as long as `parent`.
void AddShowFileEntries(MainShow& show, QMenu* file, QWidget* parent);

}  // namespace nv
