/*
 * Case-blind wildcard search over a folder tree, built on QDir. In each folder the matching files
 * are appended first, then each sub-folder is searched in turn, both in case-blind name order,
 * which fixes the order of results.
 */
#include "cuelist/FindFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace nv {
namespace {

QRegularExpression MaskPattern(const QString& mask) {
    // Anchored: the whole name must match.
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                              QRegularExpression::CaseInsensitiveOption);
}

void Search(QStringList& files, const QDir& dir, const QRegularExpression& pattern) {
    const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, order))
        if (pattern.match(f.fileName()).hasMatch()) files << f.filePath();
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, order)) {
        // Folders whose names start with "." are skipped, even though hidden files are still
        // listed. Links to folders are skipped too, so a link loop cannot recurse forever.
        if (sub.fileName().startsWith(QLatin1Char('.')) || sub.isSymLink()) continue;
        Search(files, QDir(sub.filePath()), pattern);
    }
}

}  // namespace

// Builds a fresh pattern on every call; the match must cover the whole name.
bool MatchesMask(const QString& name, const QString& mask) {
    return MaskPattern(mask).match(name).hasMatch();
}

void FindFiles(QStringList& files, const QString& startDir, const QString& mask) {
    QString start = QDir::fromNativeSeparators(startDir);
    if (!start.endsWith(QLatin1Char('/'))) start += QLatin1Char('/');
    const QDir dir(start);
    // A missing start folder leaves `files` unchanged.
    if (!dir.exists()) return;
    Search(files, dir, MaskPattern(mask));
}

}  // namespace nv
