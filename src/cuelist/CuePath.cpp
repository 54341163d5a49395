#include "cuelist/CuePath.h"

#include <QDir>
#include <QFileInfo>

namespace nv {
namespace {

QString Joined(const QString& name, const QString& folder) {
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(n)) return QDir::cleanPath(n);
    return QDir::cleanPath(QDir(folder).filePath(n));
}

// Walks the path from the root, matching each missing component case-insensitively.
QString CaseInsensitiveMatch(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        const QString direct = current.isEmpty() ? part : QDir(current).filePath(part);
        if (QFileInfo::exists(direct)) {
            current = direct;
            continue;
        }
        const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
        QString found;
        for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                found = entry;
                break;
            }
        if (found.isEmpty()) return {};
        current = dir.filePath(found);
    }
    return current;
}

}  // namespace

QString ResolveCuePath(const QString& name, const QString& folder) {
    const QString joined = Joined(name, folder);
    if (QFileInfo::exists(joined)) return joined;
    const QString matched = CaseInsensitiveMatch(joined);
    return matched.isEmpty() ? joined : matched;
}

bool CueFileExists(const QString& name, const QString& folder) {
    if (name.isEmpty()) return false;
    const QFileInfo info(ResolveCuePath(name, folder));
    return info.exists() && info.isFile();
}

}  // namespace nv
