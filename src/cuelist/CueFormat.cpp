#include "cuelist/CueFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "support/Conversions.h"
#include "support/OperatorPort.h"

namespace nv {

CueFormat CheckCueFormat(const CueRecord& record0) {
    QString text;
    if (!FormatGeneral(record0.startTime, 5, text)) return CueFormat::Rejected;
    if (text.contains(QLatin1Char('E'))) return CueFormat::Legacy380;
    const QString& power = record0.powerCommand;
    if (!power.isEmpty() && !QStringLiteral("1234").contains(power.at(0))) return CueFormat::Rejected;
    return CueFormat::Current;
}

CueFormat ClassifyCueFile(qint64 size, const CueRecord* record0) {
    if (size == 0) return CueFormat::Current;
    if (size < kCueRecordSize || record0 == nullptr)
        return size == kLegacyCueRecordSize ? CueFormat::Legacy380 : CueFormat::Rejected;
    return CheckCueFormat(*record0);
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
    const std::vector<CueRecord> records = DecodeLegacyCueFile(old.readAll());
    old.close();

    // The new file is written completely beside the old one before anything is renamed, so a
    // failure at any point leaves the show as it was.
    const QFileInfo info(path);
    QTemporaryFile update(info.dir().filePath(QStringLiteral("Update.XXXXXX.cue")));
    update.setAutoRemove(true);
    if (!update.open()) {
        error = update.errorString();
        return false;
    }
    for (const CueRecord& r : records) {
        const CueRecordBytes bytes = EncodeCueRecord(r);
        if (update.write(reinterpret_cast<const char*>(bytes.data()), kCueRecordSize) != kCueRecordSize) {
            error = update.errorString();
            return false;
        }
    }
    if (!update.flush()) {
        error = update.errorString();
        return false;
    }
    update.close();

    const QString backup = info.dir().filePath(info.completeBaseName() + QStringLiteral(".313"));
    QFile::remove(backup);
    if (!QFile::rename(path, backup)) {
        error = QStringLiteral("Could not rename the old cue file to ") + backup;
        return false;
    }
    if (!update.rename(path)) {
        error = update.errorString();
        QFile::rename(backup, path);
        return false;
    }
    update.setAutoRemove(false);
    op.ShowInformation(QStringLiteral("Norvane file updated"),
                       QStringLiteral("Cue file was from an earlier version. It has been updated.\n\r"
                                      "You may want to edit each cue to check."));
    return true;
}

}  // namespace nv
