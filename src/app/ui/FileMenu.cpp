/*
 * Fills the File menu from FileCommands. Each entry calls one FileCommands member through a
 * member-function pointer. The recent-shows submenu is rebuilt once here and again whenever
 * FileCommands fires onRecentChanged.
 */
#include "app/ui/FileMenu.h"

#include <QAction>
#include <QMenu>

#include "app/core/FileCommands.h"

namespace nv {

FileMenu::FileMenu(FileCommands& files, QMenu* file, QObject* parent) : QObject(parent), files_(files) {
    // One helper serves every entry: it stores the member pointer in the slot. The default empty
    // key sequence leaves that action without a shortcut.
    const auto add = [&](const QString& caption, const char* name, void (FileCommands::*command)(),
                         const QKeySequence& key = QKeySequence()) {
        QAction* a = file->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, command] { (files_.*command)(); });
    };
    add(tr("&New Cue File"), "menNewCue", &FileCommands::NewShow, QKeySequence(Qt::CTRL | Qt::Key_N));
    add(tr("&Open Cue File"), "menOpenCue", &FileCommands::OpenChosen, QKeySequence(Qt::CTRL | Qt::Key_O));
    recent_ = file->addMenu(tr("&Most Recent files"));
    recent_->setObjectName(QStringLiteral("menMRU"));
    add(tr("&Backup/Save as ..."), "S1", &FileCommands::BackupSaveAs);
    add(tr("&Append a Cue File"), "AppendaCueFile1", &FileCommands::Append);
    // Plain assignment, so it replaces any handler set on onRecentChanged before.
    files_.onRecentChanged = [this] { ShowRecent(); };
    ShowRecent();
}

void FileMenu::ShowRecent() {
    // The submenu holds nothing but the recent entries, so it is rebuilt whole.
    recent_->clear();
    const QStringList& items = files_.Recent().Items();
    // Each action captures its index, so OpenRecent gets the entry's position in the list as it
    // was when the menu was last rebuilt.
    for (int i = 0; i < items.size(); ++i)
        connect(recent_->addAction(RecentFiles::MenuCaption(i, items[i])), &QAction::triggered, this,
                [this, i] { files_.OpenRecent(i); });
    // An empty list greys the submenu out instead of showing it empty.
    recent_->setEnabled(!items.isEmpty());
}

}  // namespace nv
