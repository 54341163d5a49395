/*
 * Keeps the recent-show list free of empty paths and of paths that differ only in case.
 */
#include "cuelist/RecentFiles.h"

namespace nv {

void RecentFiles::SetItems(QStringList items) {
    items_.clear();
    for (const QString& item : items)
        if (!item.isEmpty() && !items_.contains(item, Qt::CaseInsensitive)) items_ << item;
}

void RecentFiles::Remove(const QString& path) {
    items_.removeIf([&](const QString& item) { return item.compare(path, Qt::CaseInsensitive) == 0; });
}

void RecentFiles::Add(const QString& path) {
    if (path.isEmpty()) return;
    Remove(path);
    if (max_ > 0)
        while (items_.size() > max_)
            items_.removeLast();
    items_.prepend(path);
}

QString RecentFiles::MenuCaption(int index, const QString& path) {
    QString shown = path;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Index 9 gives "A - " and index 15 gives "10 - ".
    return QString::number(index + 1, 16).toUpper() + QStringLiteral(" - ") + shown;
}

}  // namespace nv
