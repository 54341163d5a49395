/*
 * Carries out the File menu commands on the MainShow: a new show, open by chooser or from the
 * recent list, a backup copy, and appending another cue file. LeaveShow runs before the open show
 * is left: it flushes the show, backs it up when it has cues and moves it to the top of the recent
 * list. OpenShow then reads the new path, and RememberCurrent stores it as the last cue file. The
 * recent list lives in recent_, goes through the settings access, and onRecentChanged tells the
 * menu of changes. A backup is written through an atomic writer, and an append goes through the
 * list's undoable Change.
 */
#include "app/core/FileCommands.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/core/FileQuestions.h"
#include "app/core/ListCommands.h"
#include "app/core/MainShow.h"
#include "cuelist/CueFormat.h"
#include "cuelist/CueKind.h"
#include "cuelist/CuePath.h"
#include "cuelist/Settings.h"
#include "show/FileKinds.h"
#include "support/AtomicFileWriter.h"
#include "support/Delay.h"
#include "support/FileCopy.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

FileCommands::FileCommands(MainShow& show) : show_(show) {}

void FileCommands::Load(const SettingsAccess& settings) {
    recent_.SetMax(settings.ReadInt(SettingKey::MRUMax));
    recent_.SetItems(settings.ReadRecentFiles());
}

void FileCommands::Save(SettingsAccess& settings) const {
    // Only the items are written; the MRUMax limit read by Load is not written back here.
    settings.WriteRecentFiles(recent_.Items());
}

void FileCommands::AddToRecent(const QString& path) {
    recent_.Add(path);
    if (onRecentChanged) onRecentChanged();
}

QString FileCommands::StartFolder() const {
    const QString folder = show_.Cues().CueFolder;
    // CueFolder is the open show's folder, and the choosers start there whenever it is set.
    if (!folder.isEmpty()) return folder;
    // An installed program's folder holds no shows; the user's own folder does.
    return show_.Paths().installed ? QDir::homePath() : show_.Paths().programFolder;
}

QString FileCommands::ShowsFolder() const {
    // An installed program uses the home folder and a portable one its own folder. The "Shows"
    // subfolder is used only when it exists as a directory.
    const QString base = show_.Paths().installed ? QDir::homePath() : show_.Paths().programFolder;
    const QString shows = base + QStringLiteral("/Shows");
    return QFileInfo(shows).isDir() ? shows : base;
}

void FileCommands::LeaveShow() {
    CueList& cues = show_.Cues();
    // With no name or no open file there is nothing to back up or to list.
    if (cues.CueFileName.isEmpty() || !cues.File().IsOpen()) return;
    // A show without a cue yet has nothing worth a copy.
    if (cues.File().Count() > 0) {
        // The flush comes before the backup so the copy holds the pending writes.
        cues.File().Flush();
        show_.Backups().dobackup(cues.CueFileName, true);
    }
    AddToRecent(cues.CueFileName);
}

bool FileCommands::OpenShow(const QString& path) {
    CueList& cues = show_.Cues();
    OperatorPort& op = show_.Operator();
    // The cue list is disabled during the read and enabled again when a file is open and ready,
    // even when it is not the one asked for.
    op.SetCueListEnabled(false);
    cues.CueFileName = path;
    cues.ReadCues(path);
    // The read took only when the open file is the one asked for; otherwise another list was left
    // open.
    const bool taken = cues.CueFileReady && cues.File().IsOpen() && SameFile(cues.File().Path(), path);
    op.SetCueListEnabled(cues.CueFileReady && cues.File().IsOpen());
    // On failure the caption, the remembered last file and the selection are left as they were.
    if (!taken) return false;
    cues.UpdateCaption();
    RememberCurrent();
    if (cues.Grid().RowCount() > 0) show_.SelectRow(0);
    return true;
}

void FileCommands::RememberCurrent() {
    const QString& path = show_.Cues().CueFileName;
    show_.Options().lastCueFile = path;
    // The last file is written to the settings file at once, not only when the settings are next
    // saved.
    show_.SettingsFile().WriteString(SettingKey::CueFileLast, path);
}

void FileCommands::NewShow() {
    OperatorPort& op = show_.Operator();
    // The open show is left before any question, so cancelling later still leaves it backed up and
    // listed, and still open.
    LeaveShow();
    const MsgButton folderFirst =
        op.MessageDlg({QStringLiteral("Create a new Directory?"),
                       QStringLiteral("To start, do you want a new directory\rfor this cue file?"),
                       MsgKind::Confirmation, mbYes | mbNo, mbYes});
    FileQuestion save{FileChoice::Save, QStringLiteral("Select Directory and Enter new File Name"),
                      StartFolder(),    QString(),
                      kCueFileFilter,   QStringLiteral("cue")};
    // On Yes the folder is chosen first and becomes the save chooser's start folder; cancelling
    // that chooser ends the command.
    if (folderFirst == mbYes) {
        const QStringList folder = op.ChooseFiles(
            {FileChoice::Folder, QStringLiteral("Select or make the Directory for the new Cue File"),
             ShowsFolder(), QString(), QString(), QString()});
        if (folder.isEmpty()) return;
        save.title = QStringLiteral("Enter new File Name");
        save.folder = folder.first();
    }
    const QString chosen = OneAnswer(op, save);
    if (chosen.isEmpty()) return;
    const QString name = QFileInfo(chosen).absoluteFilePath();
    // An existing file is refused rather than overwritten.
    if (QFileInfo::exists(name)) {
        op.MessageDlg({QStringLiteral("Duplicate file name"),
                       QStringLiteral("A file with that name already exists.\n\rPlease choose another name."),
                       MsgKind::Warning, mbOK, mbOK});
        return;
    }
    QString error;
    // mkpath makes any missing folders. Either failure is logged with its detail, while the
    // operator gets a general message.
    if (!QDir().mkpath(QFileInfo(name).absolutePath()) || !show_.Cues().CreateEmpty(name, error)) {
        Log(QStringLiteral("New cue file %1 not created: %2").arg(name, error));
        op.ShowError(QStringLiteral("File Creation problem"),
                     QStringLiteral("There was an error in either the file location or name."));
        return;
    }
    // No OpenShow call follows: the new file goes into the recent list and becomes the last file,
    // and onNewShow takes over from there.
    AddToRecent(name);
    RememberCurrent();
    if (onNewShow)
        onNewShow();
    else
        Log(QStringLiteral("New cue file ready; add its first cue in the editor of the desktop program"));
}

void FileCommands::OpenChosen() {
    // As in NewShow, the show is left before the chooser opens, so a cancel still backs it up and
    // keeps it open.
    LeaveShow();
    const QString chosen = OneAnswer(show_.Operator(), {FileChoice::Open, QStringLiteral("Select Cue file"),
                                                        StartFolder(), QString(), kCueFileFilter, QString()});
    if (chosen.isEmpty()) return;
    const QString name = QFileInfo(chosen).absoluteFilePath();
    // The file is listed before it is read, so it stays in the recent list even when the read
    // fails.
    AddToRecent(name);
    OpenShow(name);
}

void FileCommands::OpenRecent(int index) {
    // An index outside the list is ignored.
    if (index < 0 || index >= recent_.Items().size()) return;
    QString chosen = recent_.Items().at(index);
    // A vanished file is dropped from the list and the menu is told. The current show is then read
    // again instead; with no current show the command ends.
    if (!QFileInfo::exists(chosen)) {
        show_.Operator().ShowError(QStringLiteral("Could not Open"),
                                   QStringLiteral("Unable to find the file\r\n") + chosen + QLatin1Char('.'));
        recent_.Remove(chosen);
        if (onRecentChanged) onRecentChanged();
        chosen = show_.Cues().CueFileName;
        if (chosen.isEmpty()) return;
    }
    // The show that is left gets its backup and its place in the list, as with Open.
    if (!SameFile(chosen, show_.Cues().CueFileName)) LeaveShow();
    AddToRecent(chosen);
    OpenShow(chosen);
}

void FileCommands::BackupSaveAs() {
    OperatorPort& op = show_.Operator();
    CueList& cues = show_.Cues();
    if (cues.CueFileName.isEmpty() || !cues.File().IsOpen()) {
        op.ShowError(QStringLiteral("No cue file"),
                     QStringLiteral("Please open a cue file before making a backup."));
        return;
    }
    // "No" is the default, so pressing Enter copies only the cue file.
    const bool withMedia =
        op.MessageDlg({QStringLiteral("Include Sound & Video Files?"),
                       QStringLiteral("Would you like to copy all the sound and video files as well?\rThe "
                                      "backup Cue File will be changed accordingly."),
                       MsgKind::Confirmation, mbYes | mbNo, mbNo}) == mbYes;
    QString target = OneAnswer(
        op, {FileChoice::Save,
             QStringLiteral(
                 "Backup File Location and Name (start with \"\\newdirname\\\" for a new directory too)"),
             ShowsFolder(), QString(), kCueFileFilter, QStringLiteral("cue")});
    if (target.isEmpty()) return;
    // Backslashes become slashes so the title's "\newdirname\" hint works as a subfolder. A
    // relative name such as "Tour/show.cue" is placed inside the Shows folder, while an absolute
    // name is kept.
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    target = QFileInfo(QDir(ShowsFolder()), target).absoluteFilePath();
    // Writing the backup over the open show itself is refused.
    if (SameFile(target, cues.CueFileName)) {
        op.ShowError(
            QStringLiteral("File Name Error"),
            QStringLiteral("To be a backup, the new file must either have a different name or location."));
        return;
    }

    QStringList notCopied;
    QString error;
    if (!WriteBackup(target, withMedia, notCopied, error)) {
        Log(QStringLiteral("Backup to %1 failed: %2").arg(target, error));
        op.ShowError(QStringLiteral("Backup problem"),
                     QStringLiteral("The backup could not be written:\n\r") + error);
        return;
    }
    Log(QStringLiteral("Backup written to ") + target);
    // Media that could not be copied only warn; the backup has already been written.
    if (!notCopied.isEmpty())
        op.MessageDlg({QStringLiteral("Backup incomplete"),
                       QStringLiteral("These files could not be copied; the backup still names them where "
                                      "they were:\r") +
                           notCopied.join(QLatin1Char('\r')),
                       MsgKind::Warning, mbOK, mbOK});
    // After the re-read the selection is restored and clamped to the last row: row 12 with a last
    // row of 9 becomes 9.
    cues.ReadCues(cues.CueFileName);
    // The read released the cues' chains: the selected cue is prepared again for the next Play.
    if (cues.CueFileReady && show_.Show().RowCount() > 0)
        show_.SelectRow(std::clamp(cues.CurrentRow, 0, show_.Show().LastRow()));
}

bool FileCommands::WriteBackup(const QString& target, bool withMedia, QStringList& notCopied,
                               QString& error) {
    CueList& cues = show_.Cues();
    std::vector<CueRecord> records;
    try {
        // The flush comes first so the copy holds pending edits. A read failure arrives as
        // CueFileError and is returned as its text.
        cues.File().Flush();
        records = cues.File().ReadAll();
    } catch (const CueFileError& e) {
        error = QString::fromStdString(e.what());
        return false;
    }
    const QString folder = QFileInfo(target).absolutePath();
    // The target folder and any missing parents are made, with or without media.
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return false;
    }
    if (withMedia) {
        CuePathResolver resolver(cues.CueFolder);
        for (CueRecord& r : records) {
            // Command cues name no media file and are copied unchanged.
            if (IsCommand(r.file) || IsCommandKind(r.kind)) continue;
            // The file field may carry parameters after its first ';': "a.wav;x" copies "a.wav"
            // and keeps ";x" after the new name.
            const int semi = r.file.indexOf(QLatin1Char(';'));
            const QString path = semi < 0 ? r.file : r.file.left(semi);
            const QString params = semi < 0 ? QString() : r.file.mid(semi);
            if (path.trimmed().isEmpty()) continue;
            // A relative path is resolved against the open show's folder, the way the show itself
            // finds it.
            const QString source = resolver.Resolve(path);
            const QString copy = folder + QLatin1Char('/') + QFileInfo(source).fileName();
            // A source that already is the copy is not copied but is still renamed. A failed copy
            // is listed, and the record keeps its old text.
            if (!SameFile(source, copy) && !CopyFileStream(source, copy)) {
                notCopied << path;
                continue;
            }
            // The copy now names the media by file name alone, which resolves inside the backup's
            // own folder.
            r.file = QFileInfo(source).fileName() + params;
        }
    }
    // The copy is made whole beside its place and then put there, so an old backup of that name
    // is never left half replaced.
    return AtomicFileWriter::WriteFile(target, EncodeCueRecords(records), &error);
}

void FileCommands::Append() {
    OperatorPort& op = show_.Operator();
    CueList& cues = show_.Cues();
    if (cues.CueFileName.isEmpty() || !cues.File().IsOpen()) {
        op.ShowError(QStringLiteral("No cue file"),
                     QStringLiteral("Please open a cue file before adding cues."));
        return;
    }
    const QStringList chosen = op.ChooseFiles({FileChoice::Open, QStringLiteral("Select Cue file to Add on"),
                                               StartFolder(), QString(), kCueFileFilter, QString()});
    if (chosen.isEmpty()) return;
    // Only the first chosen file is used.
    QFile other(chosen.first());
    if (!other.open(QIODevice::ReadOnly)) {
        op.ShowError(QStringLiteral("Could not Open"), QStringLiteral("Could not open the Cue file:\n\r") +
                                                           chosen.first() + QStringLiteral("\n\r") +
                                                           other.errorString());
        return;
    }
    // The records as they are now: appending the show to itself copies what it held when asked.
    std::vector<CueRecord> added;
    // Only a Rejected result stops the append; any other result has already decoded the records
    // into `added`.
    if (DecodeCueFileBytes(other.readAll(), added) == CueFormat::Rejected) {
        op.ShowError(
            QStringLiteral("Norvane file mismatch"),
            QStringLiteral("Cue file appears to be from an earlier version. Please import it before use."));
        return;
    }
    // An empty file adds nothing and makes no undo step.
    if (added.empty()) return;
    // The record count before appending is the row of the first appended cue, and it is handed to
    // Change with the edit.
    const int firstNew = cues.File().Count();
    show_.List().Change(
        QStringLiteral("Append %1").arg(QFileInfo(chosen.first()).fileName()),
        [&](std::vector<CueRecord> r) {
            // The other file's cues go after the existing ones, in their file order.
            r.insert(r.end(), added.begin(), added.end());
            return r;
        },
        firstNew);
}

}  // namespace nv
