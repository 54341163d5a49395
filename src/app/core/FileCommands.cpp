#include "app/core/FileCommands.h"

#include <QFileInfo>

#include "app/core/MainShow.h"
#include "cuelist/Settings.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

FileCommands::FileCommands(MainShow& show) : show_(show) {}

void FileCommands::Load(const SettingsAccess& settings) {
    recent_.SetMax(settings.ReadInt(SettingKey::MRUMax));
    recent_.SetItems(settings.ReadRecentFiles());
}

void FileCommands::Save(SettingsAccess& settings) const {
    settings.WriteRecentFiles(recent_.Items());
}

void FileCommands::AddToRecent(const QString& path) {
    recent_.Add(path);
    if (onRecentChanged) onRecentChanged();
}

void FileCommands::LeaveShow() {
    CueList& cues = show_.Cues();
    if (cues.CueFileName.isEmpty() || !cues.CueFileReady) return;
    cues.File().Flush();
    show_.Backups().dobackup(cues.CueFileName, true);
    AddToRecent(cues.CueFileName);
}

bool FileCommands::OpenShow(const QString& path) {
    CueList& cues = show_.Cues();
    OperatorPort& op = show_.Operator();
    op.SetCueListEnabled(false);
    cues.CueFileName = path;
    cues.ReadCues(path);
    const bool taken = cues.CueFileReady && cues.File().Path() == path;
    op.SetCueListEnabled(cues.CueFileReady);
    if (!taken) return false;
    cues.UpdateCaption();
    show_.SettingsFile().WriteString(SettingKey::CueFileLast, path);
    show_.Options().lastCueFile = path;
    if (cues.Grid().RowCount() > 0) show_.SelectRow(0);
    return true;
}

void FileCommands::NewShow() {
    Log(QStringLiteral("New Cue File: not built yet"));
}
void FileCommands::OpenChosen() {
    Log(QStringLiteral("Open Cue File: not built yet"));
}
void FileCommands::OpenRecent(int) {
    Log(QStringLiteral("Most Recent files: not built yet"));
}
void FileCommands::BackupSaveAs() {
    Log(QStringLiteral("Backup/Save as: not built yet"));
}
void FileCommands::Append() {
    Log(QStringLiteral("Append a Cue File: not built yet"));
}

}  // namespace nv
