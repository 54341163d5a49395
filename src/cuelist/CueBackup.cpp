#include "cuelist/CueBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "support/FileCopy.h"

namespace nv {

QString CueBackups::dobackup(const QString& cueFileName, bool force) {
    ++saveCount_;
    if (force) saveCount_ = 5;
    const QFileInfo info(cueFileName);
    if (saveCount_ <= 4 || cueFileName.isEmpty() || !info.isFile()) return {};
    // A show without a single cue has nothing worth keeping: an empty copy would only stand beside
    // it (and outlive it, as an empty show is deleted at the close).
    if (info.size() == 0) {
        saveCount_ = 0;
        return {};
    }

    const QString base = info.fileName().section(QLatin1Char('.'), 0, 0);
    QDir dir = info.absoluteDir();
    const QRegularExpression backupName(QLatin1Char('^') + QRegularExpression::escape(base) +
                                        QStringLiteral("\\d{12}\\.cue$"));
    QStringList older;
    for (const QString& name : dir.entryList({base + QStringLiteral("*.cue")}, QDir::Files, QDir::Name))
        if (backupName.match(name).hasMatch()) older << name;

    const QString copy =
        dir.filePath(base + now_().toString(QStringLiteral("yyMMddhhmmss")) + QStringLiteral(".cue"));
    if (!CopyFileStream(info.absoluteFilePath(), copy)) return {};
    // Older copies beyond the two newest go; the copy just made is the third.
    older.removeAll(QFileInfo(copy).fileName());
    for (int i = 0; i + 2 < older.size(); ++i)
        dir.remove(older[i]);
    saveCount_ = 0;
    return copy;
}

}  // namespace nv
