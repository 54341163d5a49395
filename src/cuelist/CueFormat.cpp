/*
 * Sorts a cue file into current, legacy or foreign by its length and its first record. It decodes
 * a file's bytes into records accordingly and rewrites legacy files as current ones. The upgrade
 * writes the new content to a temporary file, gives the old file a second name ending ".313", and
 * only then commits the new content under the original name.
 */
#include "cuelist/CueFormat.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/AtomicFileWriter.h"
#include "support/Conversions.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

bool PowerCommandFits(const CueRecord& record0) {
    const QString& power = record0.powerCommand;
    // An empty power command passes; otherwise only its first character is checked, against "1" to
    // "4".
    return power.isEmpty() || QStringLiteral("1234").contains(power.at(0));
}

// Keeps the old file as ".313" beside it. A second name for the same file keeps everything of it
// (mode, owner, times) and costs nothing; where the file system has no such names, a copy.
bool KeepOldFile(const QString& path, const QString& keep, const QByteArray& oldBytes, QString& error) {
    // Removed first because `linkat` fails when the target name already exists.
    QFile::remove(keep);
    if (::linkat(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(keep).constData(),
                 AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Reached when a hard link cannot be made: a full copy, with the original's permissions set
    // afterwards.
    if (!AtomicFileWriter::WriteFile(keep, oldBytes, &error)) return false;
    QFile::setPermissions(keep, QFile::permissions(path));
    return true;
}

}  // namespace

CueFormat CheckCueFormat(const CueRecord& record0) {
    QString text;
    // A start time that cannot be written as a number at all rejects the file before any other
    // test.
    if (!FormatGeneral(record0.startTime, 5, text)) return CueFormat::Rejected;
    if (text.contains(QLatin1Char('E'))) return CueFormat::Legacy380;
    if (!PowerCommandFits(record0)) return CueFormat::Rejected;
    return CueFormat::Current;
}

// Worked cases: 760 bytes is whole in 380 only, so it is old by size. 832 is whole in 416 only, so
// a legacy verdict from the start time is overruled to Current. 1000 is whole in neither and 39520
// in both, so the start time decides.
CueFormat ClassifyCueFile(qint64 size, const QByteArray& head) {
    if (size == 0) return CueFormat::Current;
    const bool whole416 = size % kCueRecordSize == 0;
    const bool whole380 = size % kLegacyCueRecordSize == 0;
    const bool oldBySize = whole380 && !whole416;
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());

    if (oldBySize) {
        // A file old by length but shorter than one old record has no record 0 to check.
        if (head.size() < kLegacyCueRecordSize) return CueFormat::Rejected;
        return PowerCommandFits(DecodeLegacyCueRecord(p)) ? CueFormat::Legacy380 : CueFormat::Rejected;
    }
    if (size < kCueRecordSize || head.size() < kCueRecordSize) return CueFormat::Rejected;
    const CueRecord record0 = DecodeCueRecord(p);
    if (!PowerCommandFits(record0)) return CueFormat::Rejected;
    const CueFormat byText = CheckCueFormat(record0);
    if (byText == CueFormat::Legacy380 && whole416 && !whole380) return CueFormat::Current;
    return byText;
}

CueFormat DecodeCueFileBytes(const QByteArray& bytes, std::vector<CueRecord>& records) {
    records.clear();
    // Only the first record's bytes are needed to classify; a partial record at the end is skipped
    // by the loop.
    const CueFormat format = ClassifyCueFile(bytes.size(), bytes.left(kCueRecordSize));
    switch (format) {
        case CueFormat::Rejected:
            break;
        case CueFormat::Legacy380:
            records = DecodeLegacyCueFile(bytes);
            break;
        case CueFormat::Current: {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
            records.reserve(bytes.size() / kCueRecordSize);
            for (qsizetype k = 0; k + kCueRecordSize <= bytes.size(); k += kCueRecordSize)
                records.push_back(DecodeCueRecord(p + k));
            break;
        }
    }
    return format;
}

bool HoldsCurrentCues(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    // An empty file is false here although `ClassifyCueFile` calls it Current.
    return size >= kCueRecordSize && ClassifyCueFile(size, file.read(kCueRecordSize)) == CueFormat::Current;
}

std::vector<CueRecord> DecodeLegacyCueFile(const QByteArray& bytes) {
    std::vector<CueRecord> out;
    const qsizetype n = bytes.size() / kLegacyCueRecordSize;
    out.reserve(n);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype k = 0; k < n; ++k)
        out.push_back(DecodeLegacyCueRecord(p + k * kLegacyCueRecordSize));
    return out;
}

bool UpgradeCueFile(const QString& path, OperatorPort& op, QString& error) {
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly)) {
        error = old.errorString();
        return false;
    }
    const QByteArray oldBytes = old.readAll();
    old.close();

    // The new content is complete on disk before it takes the name, and the old file keeps its
    // second name, so a failure or a kill at any point leaves the show readable.
    AtomicFileWriter update(path);
    if (!update.Open() || !update.Write(EncodeCueRecords(DecodeLegacyCueFile(oldBytes)))) {
        error = update.ErrorString();
        return false;
    }
    const QFileInfo info(path);
    // `completeBaseName` drops only the last extension: "show.cue" keeps "show.313", "a.b.cue"
    // keeps "a.b.313".
    const QString keep = info.dir().filePath(info.completeBaseName() + QStringLiteral(".313"));
    // The old file gets its second name before the commit, so its content survives the
    // replacement. If this fails, the commit is never made and the file stays unchanged.
    if (!KeepOldFile(path, keep, oldBytes, error)) return false;
    if (!update.Commit()) {
        error = update.ErrorString();
        return false;
    }
    op.ShowInformation(QStringLiteral("Norvane file updated"),
                       QStringLiteral("Cue file was from an earlier version. It has been updated.\n\r"
                                      "You may want to edit each cue to check."));
    return true;
}

}  // namespace nv
