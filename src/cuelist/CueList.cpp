/*
 * Loads a cue file into the CueList and keeps it open as the show's file. ReadCues checks that the
 * path exists, OpenAccepted opens and classifies the file (upgrading a Legacy380 file and
 * reopening it), Adopt hands the checked handle to file_, and LoadRow fills the table, runtime
 * arrays and grid one record at a time. Observers hear CueLoadStarting first, CueFileOpening once
 * a file is adopted and CueLoadFinished after the rows are filled; CreateEmpty keeps the same
 * order for a new file. The Reading flag, held by ReadingGuard for the whole of ReadCues and
 * CreateEmpty, turns away a second load started while an operator dialog is open.
 */
#include "cuelist/CueList.h"

#include <QDir>
#include <QFileInfo>

#include "cuelist/CueFormat.h"
#include "cuelist/CueKind.h"
#include "cuelist/CuePath.h"
#include "cuelist/CueRow.h"
#include "cuelist/StatusPicture.h"
#include "support/Colors.h"
#include "support/Fader.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

const QString kLoadError = QStringLiteral("Loading Cue File error");

// Sets the flag for its own lifetime and clears it in the destructor, so every return, and an
// exception thrown while records are read, leaves Reading false again.
struct ReadingGuard {
    explicit ReadingGuard(bool& f) : flag(f) { flag = true; }
    ~ReadingGuard() { flag = false; }
    bool& flag;
};

}  // namespace

CueList::CueList(OperatorPort& op, Fader& masterVolume, CueListConfig config)
    : op_(op), masterVolume_(masterVolume), config_(std::move(config)) {
    // -1 marks a hot-key slot that no row answers to.
    HotKeyRows.fill(-1);
}

void CueList::ReadCues(const QString& mCueFile) {
    // A load already under way, for example one waiting in a dialog's event loop, makes this call
    // return with nothing changed.
    if (Reading) return;
    ReadingGuard guard(Reading);

    // Sent before any check: the missing, unopened and rejected paths below return without a
    // matching CueLoadFinished.
    for (auto* o : observers_)
        o->CueLoadStarting();

    const QFileInfo info(mCueFile);
    // A missing path or a folder clears CueFileName, so UpdateCaption shows "No File" and disables
    // the list; file_, the table and the grid are not touched.
    if (!info.exists() || info.isDir()) {
        op_.ShowError(
            kLoadError,
            QStringLiteral("Could not find the Cue file. Please use the menu option to locate your file."));
        CueFileName.clear();
        UpdateCaption();
        CueFileReady = true;
        return;
    }

    // The new file is checked before it replaces the current one, so a file we cannot use leaves
    // the show that is loaded untouched and still open.
    CueFile candidate;
    if (!OpenAccepted(info.absoluteFilePath(), candidate)) {
        CueFileReady = true;
        return;
    }

    // The handle that passed the checks becomes the show's: opening the name again could fail,
    // or find another file, and an unopened file would read as one without cues.
    Adopt(candidate, info);
    // CueFileReady is false only while the rows are rebuilt; the normal exits below set it back to
    // true.
    CueFileReady = false;
    const int count = file_.Count();

    // LoadEmptyFile closes the file and may delete it; CueLoadFinished is not sent on this path.
    if (count == 0) {
        LoadEmptyFile();
        return;
    }

    {
        // The batch covers the reset and every row, and it ends before the observers hear
        // CueLoadFinished.
        CueGrid::Batch batch(grid_);
        grid_.Reset(count);
        // The index of the last record: 12 records give LastRow 11.
        LastRow = count - 1;
        HighlightRow = 0;
        HotKeyRows.fill(-1);
        grid_.FitNameColumn(HidesLineNumbers(config_.runMode));

        table_.Reset(count);
        runtime_.Reset(count);
        NeedsMainVideo = NeedsSecondVideo = HasPowerCues = false;

        const std::vector<CueRecord>& records = file_.Records();
        // One resolver serves the whole load, so rows whose files share a folder have it listed
        // only once.
        CuePathResolver resolver(CueFolder);
        for (int i = 0; i < count; ++i)
            if (LoadRow(i, records[i], resolver) == RowOutcome::StopLoading) break;
    }

    for (auto* o : observers_)
        o->CueLoadFinished();
    CueFileReady = true;
    UpdateCaption();
    if (LogLevel() > 0) Log(QStringLiteral("Cue file loaded: %1 cues from %2").arg(count).arg(CueFileName));
}

// True only with candidate open on a Current-format file; the Rejected and Legacy380 paths close
// it before giving up.
bool CueList::OpenAccepted(const QString& path, CueFile& candidate) {
    if (!candidate.Open(path)) {
        op_.ShowError(kLoadError, QStringLiteral("Could not open the Cue file:\n\r") + path +
                                      QStringLiteral("\n\r") + candidate.ErrorString());
        return false;
    }
    const qint64 size = candidate.SizeInBytes();
    // The format is judged from the file size and the first record's worth of bytes.
    switch (ClassifyCueFile(size, candidate.Head(kCueRecordSize))) {
        case CueFormat::Current:
            return true;
        case CueFormat::Rejected:
            candidate.Close();
            op_.ShowError(
                QStringLiteral("Norvane file mismatch"),
                QStringLiteral(
                    "Cue file appears to be from an earlier version. Please import it before use."));
            return false;
        case CueFormat::Legacy380: {
            // The handle is closed before UpgradeCueFile rewrites the file at path; the reopened
            // file is not classified again.
            candidate.Close();
            QString error;
            if (!UpgradeCueFile(path, op_, error)) {
                op_.ShowError(kLoadError, QStringLiteral("The Cue file could not be updated:\n\r") + error);
                return false;
            }
            if (candidate.Open(path)) return true;
            op_.ShowError(kLoadError, QStringLiteral("Could not open the Cue file:\n\r") + path +
                                          QStringLiteral("\n\r") + candidate.ErrorString());
            return false;
        }
    }
    return false;
}

bool CueList::CreateEmpty(const QString& path, QString& error) {
    if (Reading) {
        error = QStringLiteral("a show is being read");
        return false;
    }
    ReadingGuard guard(Reading);
    const QFileInfo info(path);
    {
        // NewOnly: a file that appeared since the caller looked is never emptied.
        QFile create(info.absoluteFilePath());
        if (!create.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            error = create.errorString();
            return false;
        }
    }
    CueFile candidate;
    if (!candidate.Open(info.absoluteFilePath())) {
        error = candidate.ErrorString();
        // The file just created is removed when it cannot be opened, so a failed create leaves no
        // empty file behind.
        QFile::remove(info.absoluteFilePath());
        return false;
    }
    // Observers are told only after the new file exists and opens, so a failed CreateEmpty sends
    // none of them.
    for (auto* o : observers_)
        o->CueLoadStarting();
    Adopt(candidate, info);
    {
        CueGrid::Batch batch(grid_);
        grid_.Clear();
        table_.Reset(0);
        runtime_.Reset(0);
    }
    // LastRow is 0 here with no rows at all, the same value one row gives.
    LastRow = 0;
    HighlightRow = 0;
    HotKeyRows.fill(-1);
    NeedsMainVideo = NeedsSecondVideo = HasPowerCues = false;
    for (auto* o : observers_)
        o->CueLoadFinished();
    CueFileReady = true;
    UpdateCaption();
    Log(QStringLiteral("New cue file: ") + CueFileName);
    return true;
}

// file_ takes the handle before the observers hear CueFileOpening. The working directory moves to
// the show's folder, and CueFolder ends in '/': "/shows/a.cue" gives "/shows/".
void CueList::Adopt(CueFile& candidate, const QFileInfo& info) {
    file_.TakeOver(candidate);
    op_.SetCueListEnabled(true);
    for (auto* o : observers_)
        o->CueFileOpening();
    // Cleared so that each adopted file asks again about missing files.
    StopMissingCheck = false;
    CueFileName = info.absoluteFilePath();
    CueFolder = info.absolutePath() + QLatin1Char('/');
    QDir::setCurrent(info.absolutePath());
}

// Reached only after Adopt, so CueFileOpening has been sent and the list enabled; clearing
// CueFileName lets UpdateCaption disable it again.
void CueList::LoadEmptyFile() {
    grid_.Clear();
    table_.Reset(0);
    runtime_.Reset(0);
    LastRow = 0;
    // Only a file without a single byte is deleted, measured on the handle that was checked; a
    // file that grew since then keeps what it holds.
    const bool noBytes = file_.IsOpen() && file_.SizeInBytes() == 0;
    file_.Close();
    op_.ShowError(kLoadError,
                  QStringLiteral("The Cue file has no cues! It will now be deleted to enable proper "
                                 "creation with at least one cue."));
    if (noBytes) QFile::remove(CueFileName);
    CueFileName.clear();
    UpdateCaption();
    CueFileReady = true;
}

// Column 0 shows the 1-based cue number (row 0 shows "1") and column 2 the name. FillCueRow fills
// the table cells that the kind, power, colour and file checks below read.
CueList::RowOutcome CueList::LoadRow(int i, const CueRecord& r, CuePathResolver& resolver) {
    runtime_.CueDspProc[i] = CueDspProcKind::Balance;
    grid_.Cell(0, i).text = QString::number(i + 1);
    grid_.Cell(2, i).text = r.name;
    runtime_.CueCallKey[i] = CueCallKeyOf(r.name);

    FillCueRow(table_, i, r, CueFolder);
    const QString& kind = table_[CueCol::Kind][i];
    if (kind == Kind::Video) NeedsMainVideo = true;
    if (kind == Kind::SecondaryVideo) NeedsSecondVideo = true;

    grid_.Cell(2, i).foreground = TColorToRgb(r.textColor);
    if (!table_[CueCol::PowerCommand][i].isEmpty()) {
        HasPowerCues = true;
        if (LogLevel() > 0)
            Log(QStringLiteral("Power cue at %1 %2 %3").arg(i).arg(r.name, table_[CueCol::PowerCommand][i]));
    }
    // Keys 0..30 map to this row, and a later row with the same key replaces an earlier one. Any
    // key outside that range maps to nothing.
    if (r.hotKey >= 0 && r.hotKey < kHotKeySlots) HotKeyRows[r.hotKey] = i;

    GridCell& status = grid_.Cell(5, i);
    status.text = HotKeyLabel(r.hotKey);
    status.picture = StatusPictureOf(table_, i, config_.runMode);

    // Runs after FillCueRow because it reads Kind and File from the table.
    Setrowcolor(i);

    // The fader is only ever raised, so it ends at the highest masterLevel loaded: levels 40, 70,
    // 55 leave it at 70 when it started below that.
    if (!config_.masterFromProgramStart && r.masterLevel > masterVolume_.Position())
        masterVolume_.SetPosition(r.masterLevel);

    const QString& file = table_[CueCol::File][i];
    // No question is asked once the operator chose Cancel, for kinds that need no file check, or
    // when the resolver finds the file.
    if (StopMissingCheck || !NeedsFileCheck(kind, file) || resolver.FileExists(file))
        return RowOutcome::Continue;

    const MsgButton answer =
        op_.MessageDlg({QStringLiteral("Missing Sound File"),
                        QStringLiteral("Unable to find file:\n\r") + file + QStringLiteral("\n\rfor Cue # ") +
                            QString::number(i + 1) +
                            QStringLiteral("\n\n\rShould loading continue?\n\r(Cancel to stop checking)"),
                        MsgKind::Confirmation, mbYes | mbNo | mbCancel, mbYes});
    // No stops the load after row i, which is already filled; Cancel keeps loading without further
    // checks; Yes only keeps loading. Both Yes and Cancel log the folders involved.
    if (answer == mbNo) return RowOutcome::StopLoading;
    if (answer == mbCancel) StopMissingCheck = true;
    Log(QStringLiteral("File,Cue,Home,Here: ") + file + QLatin1Char(' ') + CueFolder + QLatin1Char(' ') +
        config_.programFolder + QLatin1Char(' ') + QDir::currentPath());
    return RowOutcome::Continue;
}

void CueList::Setrowcolor(int mrow) {
    if (mrow < 0 || mrow >= grid_.RowCount()) return;
    grid_.Cell(3, mrow).text.clear();
    grid_.Cell(4, mrow).text.clear();
    // Rows the grid has but the table lacks get an empty kind and file.
    const QString kind = mrow < table_.RowCount() ? table_[CueCol::Kind][mrow] : QString();
    const QString file = mrow < table_.RowCount() ? table_[CueCol::File][mrow] : QString();
    grid_.Cell(1, mrow).background = KindStripColor(kind, file);
    // Only columns 1, 3 and 4 are marked changed; columns 2 and 5 are left as they were.
    for (int c : {1, 3, 4})
        grid_.Changed(c, mrow);
}

void CueList::UpdateCaption() {
    // The name must be set and the file still on disk: a show file deleted since loading shows "No
    // File" and disables the list.
    const bool open = !CueFileName.isEmpty() && QFileInfo::exists(CueFileName);
    op_.SetCaption(QStringLiteral("Norvane Veltra Plus - using ") +
                   (open ? QFileInfo(CueFileName).fileName() : QStringLiteral("No File")));
    op_.SetCueListEnabled(open);
}

}  // namespace nv
