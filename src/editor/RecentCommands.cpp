/*
 * Keeps recent OSC and mixer commands in an INI file, with one section per kind and keys 0 to kMax
 * - 1. Add puts the new command at key 0, keeps the older ones after it without duplicates and
 * rewrites the section. List reads the keys back and sorts them, so callers see alphabetical
 * order, not recency.
 */
#include "editor/RecentCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "cuelist/CueKind.h"
#include "support/IniFile.h"

namespace nv {

QString RecentCommands::Section(const QString& kind) {
    if (kind == Kind::Osc) return QStringLiteral("VeltraOSC");
    if (kind == Kind::Mixer) return QStringLiteral("VeltraMix");
    return {};
}

QString RecentCommands::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/norvane/recent.ini");
}

QStringList RecentCommands::List(const QString& kind) const {
    const QString section = Section(kind);
    if (path_.isEmpty() || section.isEmpty()) return {};
    const IniFile ini(path_);
    QStringList out;
    for (int i = 0; i < kMax; ++i) {
        const QString v = ini.ReadString(section, QString::number(i), QString());
        if (!v.isEmpty()) out << v;
    }
    out.sort(Qt::CaseInsensitive);
    return out;
}

void RecentCommands::Add(const QString& kind, const QString& command) {
    const QString section = Section(kind);
    if (path_.isEmpty() || section.isEmpty() || command.trimmed().isEmpty()) return;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    IniFile ini(path_);
    // Example: with "a", "b", "c" stored, adding "b" gives "b", "a", "c"; the list is then cut to
    // kMax.
    QStringList entries{command};
    for (int i = 0; i < kMax; ++i) {
        const QString v = ini.ReadString(section, QString::number(i), QString());
        if (!v.isEmpty() && v != command) entries << v;
    }
    // Erasing first drops keys that a shorter list no longer uses.
    ini.EraseSection(section);
    for (int i = 0; i < std::min<int>(kMax, entries.size()); ++i)
        ini.WriteString(section, QString::number(i), entries[i]);
    ini.UpdateFile();
}

}  // namespace nv
