/*
 * Appends the File menu's import, export and create entries after a separator, each a QAction
 * whose trigger calls one ShowFileTools command. A single ShowFileTools is shared through a
 * shared_ptr that every connected lambda holds, so it stays alive while any of those connections
 * does. Its options question is answered by one CreateOptionsDialog parented to `parent`.
 */
#include "app/ui/ShowFileMenu.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <functional>
#include <memory>

#include "app/core/ShowFileTools.h"
#include "app/ui/CreateOptionsDialog.h"

namespace nv {

void AddShowFileEntries(MainShow& show, QMenu* file, QWidget* parent) {
    auto tools = std::make_shared<ShowFileTools>(show);
    // One dialog for the program's life: the fade-in choice is kept from one show to the next.
    auto* options = new CreateOptionsDialog(parent);
    tools->askOptions = [options] { return options->Ask(); };
    // Gives each action an object name so it can be looked up by name. Connecting with `parent` as
    // context ends the connection when `parent` is destroyed. Returning the action lets a caller
    // adjust it further.
    const auto add = [&](const QString& caption, const char* name, std::function<void(ShowFileTools&)> run) {
        QAction* a = file->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        QObject::connect(a, &QAction::triggered, parent, [tools, run] { run(*tools); });
        return a;
    };
    file->addSeparator();
    add(QObject::tr("E&xport Cue File to CSV"), "ExportCueFile1", [](auto& t) { t.ExportCsv(); });
    add(QObject::tr("Export Cue Descriptions"), "menCuetext", [](auto& t) { t.ExportDescriptions(); });
    add(QObject::tr("Import Norvane file"), "ImportNorvanefile1",
        [](auto& t) { t.Import(OldCueFormat::Norvane328); });
    add(QObject::tr("Import Norvane Pro file"), "menNVPImport",
        [](auto& t) { t.Import(OldCueFormat::Pro308); });
    // Kept for the few shows of that short-lived version; not offered to everyone.
    add(QObject::tr("Import Norvane pre 3.11"), "men310Import", [](auto& t) {
        t.Import(OldCueFormat::Pre311);
    })->setVisible(false);
    add(QObject::tr("&Create Cue File from files"), "CreateCueFile", [](auto& t) { t.CreateFromFiles(); });
    add(QObject::tr("Create &Playlist from Folder"), "CreateList", [](auto& t) { t.CreatePlaylist(); });
    add(QObject::tr("&Relocate Cue File Files"), "RelocateSoundFiles1", [](auto& t) { t.Relocate(); });
}

}  // namespace nv
