/*
 * Runs the File menu's import, export and collection commands. Each command asks the operator
 * through OperatorPort dialogs and returns quietly on an empty answer. It then reads or builds cue
 * records and hands them to WriteShow, which either replaces the open show's records as one edit
 * or writes a new file whole. Import and Relocate finish through OpenResult, and CreateFromFiles
 * opens its result directly. Defaults takes a snapshot of the settings and the master fader for
 * records built outside the editor, and failed writes throw CueFileError.
 */
#include "app/core/ShowFileTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/core/FileCommands.h"
#include "app/core/FileQuestions.h"
#include "app/core/ListCommands.h"
#include "app/core/MainShow.h"
#include "cuelist/CsvExport.h"
#include "cuelist/CueDescriptions.h"
#include "cuelist/CueFile.h"
#include "cuelist/CueFormat.h"
#include "cuelist/CueKind.h"
#include "cuelist/CueRelocation.h"
#include "editor/CueEditor.h"
#include "editor/MediaDuration.h"
#include "editor/PlaylistFile.h"
#include "show/FileKinds.h"
#include "support/AtomicFileWriter.h"
#include "support/Delay.h"
#include "support/FileCopy.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

// Labels and pattern groups alternate, separated by '|'; the patterns within a group are separated
// by ';'.
const QString kMediaFilter = QStringLiteral(
    "All Files|*.*|Sound Files|*.WAV;*.MP3;*.WMA;*.OGG;*.CDA;*.M3U;*.M4A;*.FLAC;*.AC3;*.AIF;*.AIFF|Video "
    "Files|*.AVI;*.DIVX;*.MPG;*.WMV;*.MOV;*.MP4;*.MPV;*.MKV;*.M4V;*.MPEG;*.VOB;*.JPG;*.JPEG;*.JFIF;*.BMP;*."
    "GIF;"
    "*.PNG;*.TIF");

// Names are indexed by table row so that the exporters can pair each name with its row.
std::vector<QString> RowNames(CueList& cues) {
    std::vector<QString> names;
    for (int i = 0; i < cues.Table().RowCount(); ++i)
        names.push_back(cues.CueName(i));
    return names;
}

// The Windows read-only attribute has no twin here; a file its owner may not write is the
// nearest thing.
bool ReadOnlyFile(const QString& path) {
    return !(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
}

// The save dialogs do not ask about a name that exists; a show is worth the question.
bool MayReplace(OperatorPort& op, const QString& path) {
    // A path that does not exist needs no question. Otherwise the default button is No, so a bare
    // confirm keeps the existing file.
    if (!QFileInfo::exists(path)) return true;
    return op.MessageDlg({QStringLiteral("Replace Cue File?"),
                          path + QStringLiteral(" already exists.\n\rDo you want to replace it?"),
                          MsgKind::Confirmation, mbYes | mbNo, mbNo}) == mbYes;
}

}  // namespace

ShowFileTools::ShowFileTools(MainShow& show) : show_(show) {}

NewRecordDefaults ShowFileTools::Defaults() {
    const MainSettings& o = show_.Options();
    NewRecordDefaults d;
    // The master level comes from the fader's position at the time of the call, not from the
    // settings.
    d.masterLevel = show_.MVol.Position();
    d.fadeDur = o.fadeDur;
    d.kind = KindOfCueType(o.cueType);
    d.advance = QString::number(o.advance);
    d.textColor = o.textColor;
    d.backColor = o.bgndColor;
    d.speakers = o.speakers;
    // A stored device of 0 or below becomes "1".
    d.device = QString::number(std::max(1, o.device));
    return d;
}

bool ShowFileTools::IsOpenShow(const QString& path) const {
    CueList& cues = show_.Cues();
    // Both conditions must hold: a CueFileName that is set while no file is open does not count as
    // the open show.
    return cues.File().IsOpen() && SameFile(path, cues.CueFileName);
}

void ShowFileTools::WriteShow(const QString& path, const std::vector<CueRecord>& records,
                              const QString& what) {
    QString error;
    if (IsOpenShow(path)) {
        // The edit ignores the current records and returns the new set, so the whole list is
        // replaced as one undoable step named by `what`.
        if (!show_.List().Edits().Apply(
                what, [&](std::vector<CueRecord>) { return records; }, &error))
            throw CueFileError(
                (what + QStringLiteral(": ") + path + QStringLiteral(": ") + error).toStdString());
        return;
    }
    // Any other path gets the encoded records written whole, so an existing file there is
    // replaced.
    if (!AtomicFileWriter::WriteFile(path, EncodeCueRecords(records), &error))
        throw CueFileError((what + QStringLiteral(": ") + path + QStringLiteral(": ") + error).toStdString());
}

void ShowFileTools::OpenResult(const QString& path) {
    FileCommands& files = show_.Files();
    // The open show is left only when the target is a different file; the same show is simply read
    // again.
    if (!IsOpenShow(path)) files.LeaveShow();
    Delay(50);
    files.OpenShow(path);
}

void ShowFileTools::ExportCsv() {
    CueList& cues = show_.Cues();
    FileQuestion q;
    q.kind = FileChoice::Save;
    q.title = QStringLiteral("Export Cue File to ...");
    q.folder = show_.Files().StartFolder();
    // The suggested name is the text before the first dot, so "show.v2.cue" suggests "show".
    q.name = QFileInfo(cues.CueFileName).fileName().section(QLatin1Char('.'), 0, 0);
    q.filter = QStringLiteral("CSV files|*.csv|All files|*.*");
    q.defaultSuffix = QStringLiteral("csv");
    const QString path = OneAnswer(show_.Operator(), q);
    if (path.isEmpty()) return;
    QString error;
    if (!WriteCsvExport(path, cues.Table(), RowNames(cues), error))
        throw CueFileError(("Export to " + path + ": " + error).toStdString());
    Log(QStringLiteral("Cue list exported to ") + path);
}

void ShowFileTools::ExportDescriptions() {
    CueList& cues = show_.Cues();
    // With no cue file there is no path to derive, so the command only logs and returns.
    if (cues.CueFileName.isEmpty()) {
        Log(QStringLiteral("Export Cue Descriptions: no cue file is open"));
        return;
    }
    const QString path = CueDescriptionPath(cues.CueFileName);
    QString error;
    if (!AtomicFileWriter::WriteFile(path, CueDescriptionText(cues.Table(), RowNames(cues)), &error))
        throw CueFileError(("Cue descriptions to " + path + ": " + error).toStdString());
    show_.Operator().ShowInformation(QStringLiteral("Export complete"),
                                     QStringLiteral("Cue descriptions saved to:\n\r") + path);
}

void ShowFileTools::Import(OldCueFormat format) {
    OperatorPort& op = show_.Operator();
    FileQuestion open;
    open.kind = FileChoice::Open;
    open.title = format == OldCueFormat::Norvane328 ? QStringLiteral("Select existing Norvane file")
                 : format == OldCueFormat::Pro308   ? QStringLiteral("Select existing Norvane Pro file")
                                                    : QStringLiteral("Select existing Norvane Veltra file");
    open.folder = show_.Files().StartFolder();
    open.filter = kCueFileFilter;
    const QString oldPath = OneAnswer(op, open);
    if (oldPath.isEmpty()) return;
    QFile oldFile(oldPath);
    // An unreadable old file is only logged; the operator sees no dialog.
    if (!oldFile.open(QIODevice::ReadOnly)) {
        Log(QStringLiteral("Import: ") + oldPath + QStringLiteral(" cannot be opened: ") +
            oldFile.errorString());
        return;
    }
    // The old file is read fully and closed before the save question, so decoding later needs no
    // open file.
    const QByteArray bytes = oldFile.readAll();
    oldFile.close();

    FileQuestion save;
    save.kind = FileChoice::Save;
    save.title = QStringLiteral("Select Directory and Enter File name of new file");
    // The save dialog starts in the old file's folder.
    save.folder = QFileInfo(oldPath).absolutePath();
    save.filter = kCueFileFilter;
    save.defaultSuffix = QStringLiteral("cue");
    const QString newPath = OneAnswer(op, save);
    if (newPath.isEmpty()) return;
    // Without this check the new show would be written over the very file just read.
    if (SameFile(newPath, oldPath)) {
        op.ShowError(
            QStringLiteral("Unable to Import"),
            QStringLiteral("The New file and the Old file cannot be the same. Please try again with a "
                           "different name or location."));
        return;
    }
    if (!MayReplace(op, newPath)) return;
    // Decoding waits until every question is answered, so a cancel costs no decoding.
    const std::vector<CueRecord> records = DecodeOldCueFile(format, bytes, Defaults());
    WriteShow(newPath, records, QStringLiteral("Import"));
    Log(QStringLiteral("Imported %1 cues from ").arg(records.size()) + oldPath + QStringLiteral(" into ") +
        newPath);
    OpenResult(newPath);
}

void ShowFileTools::CreateFromFiles() {
    OperatorPort& op = show_.Operator();
    // The current show is left before any dialog appears, so a later cancel leaves no show open.
    show_.Files().LeaveShow();

    FileQuestion pick;
    pick.kind = FileChoice::OpenMany;
    pick.title = QStringLiteral("Select the Files for the Cue list");
    pick.folder = show_.Files().StartFolder();
    pick.filter = kMediaFilter;
    QStringList files = op.ChooseFiles(pick);
    // Each entry is cut to its first line, and entries that end up empty are dropped.
    for (QString& f : files)
        f = FirstLine(f);
    files.removeAll(QString());
    if (files.isEmpty()) return;
    const QString first = QFileInfo(files.first()).fileName();
    // Only the first file's name is checked: "01 Intro.wav" passes, while "Intro.wav" prompts the
    // question, whose default is Yes.
    if (first.isEmpty() || !first.at(0).isDigit()) {
        const MsgButton answer = op.MessageDlg(
            {QStringLiteral("Cue file ordering?"),
             QStringLiteral("It does not appear that the files are numbered.\rShould the program "
                            "continue with the order it finds?"),
             MsgKind::Confirmation, mbYes | mbNo, mbYes});
        if (answer == mbNo) return;
    }

    // The first file's folder stands for all of them in the comparison below.
    const QString mediaFolder = QFileInfo(files.first()).absolutePath();
    FileQuestion save;
    save.kind = FileChoice::Save;
    save.title = QStringLiteral("Cuefile Name and Location to Save everything to");
    save.folder = mediaFolder;
    save.filter = kCueFileFilter;
    save.defaultSuffix = QStringLiteral("cue");
    const QString showPath = OneAnswer(op, save);
    if (showPath.isEmpty() || !MayReplace(op, showPath)) return;

    // Everything is collected beside the new show: the cues name the copies.
    const QString showFolder = QFileInfo(showPath).absolutePath();
    // Copies are made only when the show is saved outside that folder; otherwise every file keeps
    // its own path. A read-only file stops the command partway, and any copies already made stay
    // in place.
    if (!SameFile(showFolder, mediaFolder)) {
        for (QString& f : files) {
            if (ReadOnlyFile(f)) {
                op.ShowError(QStringLiteral("File Problem"),
                             f + QStringLiteral(" is Read-Only and cannot be added.") + QStringLiteral("\r") +
                                 QStringLiteral(" Please change it's attributes and try again."));
                return;
            }
            const QString copy = QDir(showFolder).filePath(QFileInfo(f).fileName());
            // A file already at its copy path is not copied onto itself. A failed copy throws.
            if (!SameFile(f, copy) && !CopyFileStream(f, copy))
                throw CueFileError(("Copying " + f + " to " + showFolder + " failed").toStdString());
            // The list now names the copies, so the records point beside the show.
            f = copy;
        }
    }

    const ShowFromFilesOptions options = askOptions ? askOptions() : ShowFromFilesOptions{};
    // The container's header gives a video's length without a player: a local file answers at once.
    const auto videoTenths = [](const QString& path) {
        const long long tenths = MediaDurationTenths(path);
        // A length of zero or less is logged but still passed on to the record builder.
        if (tenths <= 0) Log(QStringLiteral("No length found for ") + path);
        return tenths;
    };
    const std::vector<CueRecord> records = RecordsFromFiles(files, options, Defaults(), videoTenths);
    WriteShow(showPath, records, QStringLiteral("Create from files"));
    Log(QStringLiteral("Cue file %1 made from %2 files").arg(showPath).arg(files.size()));
    Delay(50);
    // No LeaveShow is needed here because the show was left at the start.
    show_.Files().AddToRecent(showPath);
    show_.Files().OpenShow(showPath);
}

void ShowFileTools::CreatePlaylist() {
    OperatorPort& op = show_.Operator();
    FileQuestion q;
    q.kind = FileChoice::Folder;
    q.title = QStringLiteral("Create Playlist from Folder");
    q.folder = show_.Files().StartFolder();
    const QString folder = OneAnswer(op, q);
    if (folder.isEmpty()) return;
    // The playlist is always playlist.m3u in the chosen folder, and the editor form gets its path
    // even if creation later fails.
    const QString playlist = QDir(folder).filePath(QStringLiteral("playlist.m3u"));
    show_.Editor().Form().Edit2 = playlist;
    // Removing the old file first makes the append start from an empty file.
    QFile::remove(playlist);
    QString error;
    int lines = 0;
    const bool written = AppendPlaylistOfFolder(folder, playlist, &lines, &error);
    // A playlist written with zero lines counts as a failure and is logged with its own reason.
    if (written && lines > 0) {
        Log(QStringLiteral("Playlist %1 made with %2 files").arg(playlist).arg(lines));
        return;
    }
    Log(QStringLiteral("Playlist of ") + folder + QStringLiteral(" not made: ") +
        (written ? QStringLiteral("no sound files in the folder") : error));
    op.ShowError(QStringLiteral("List Creation Error"),
                 QStringLiteral("There was a problem creating the list. Please check the directory."));
}

void ShowFileTools::Relocate() {
    OperatorPort& op = show_.Operator();
    FileQuestion open;
    open.kind = FileChoice::Open;
    open.title = QStringLiteral("Select existing Cue file");
    open.folder = show_.Files().StartFolder();
    open.filter = kCueFileFilter;
    const QString path = OneAnswer(op, open);
    if (path.isEmpty()) return;
    // The open show skips the format check and is read from its live file below.
    const bool openShow = IsOpenShow(path);
    if (!openShow) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Log(QStringLiteral("Relocate: ") + path + QStringLiteral(" cannot be opened: ") +
                file.errorString());
            return;
        }
        // Classification uses the file size and only the first record's bytes.
        const CueFormat format = ClassifyCueFile(file.size(), file.read(kCueRecordSize));
        file.close();
        if (format == CueFormat::Rejected) {
            op.ShowError(QStringLiteral("Possible Norvane file mismatch"),
                         QStringLiteral(
                             "Cue file appears to be from an earlier version. Please import it before use."));
            return;
        }
        QString error;
        // A Legacy380 file is upgraded in place before relocating; a failed upgrade throws.
        if (format == CueFormat::Legacy380 && !UpgradeCueFile(path, op, error))
            throw CueFileError(("Upgrading " + path + ": " + error).toStdString());
    }

    FileQuestion where;
    where.kind = FileChoice::Folder;
    where.title = QStringLiteral("What directory are the files in now?");
    where.folder = QFileInfo(path).absolutePath();
    const QString folder = OneAnswer(op, where);
    if (folder.isEmpty()) return;

    std::vector<CueRecord> records;
    if (openShow) {
        records = show_.Cues().File().ReadAll();
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw CueFileError(("Relocate: " + path + ": " + file.errorString()).toStdString());
        std::vector<CueRecord> decoded;
        // Decoding fills a local vector, which then replaces the record list.
        DecodeCueFileBytes(file.readAll(), decoded);
        records = std::move(decoded);
    }
    RelocationOutcome outcome;
    // The predicate excludes entries that IsCommand accepts. The outcome counts files found and
    // not found under the new folder, with the show's own folder passed alongside.
    records = RelocateCueFiles(
        std::move(records), folder, QFileInfo(path).absolutePath(),
        [](const QString& file) { return IsCommand(file); }, &outcome);
    Log(QStringLiteral("Relocated the files of ") + path + QStringLiteral(" to ") + folder +
        QStringLiteral(": %1 found, %2 not found").arg(outcome.moved).arg(outcome.notFound));
    // Writing to the same path means an open show's change goes through its edit history.
    WriteShow(path, records, QStringLiteral("Relocate files"));
    OpenResult(path);
}

}  // namespace nv
