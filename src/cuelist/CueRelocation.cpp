/*
 * Points cue files at media under a new folder. Every cue first tries a tail match through one
 * CuePathResolver, which keeps folder listings between cues. Only when a tail match fails is the
 * whole tree walked, just once, into a case-blind map from file name to its first path. Counts are
 * gathered in a local outcome that is copied out at the end.
 */
#include "cuelist/CueRelocation.h"

#include <QDir>
#include <QHash>
#include <QStringList>

#include "cuelist/CuePath.h"
#include "cuelist/FindFiles.h"

namespace nv {
namespace {

// Capacity of the File string field; a longer name would be cut when the record is encoded.
constexpr int kFileField = 120;

QString LastComponent(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.section(QLatin1Char('/'), -1);
}

}  // namespace

std::vector<CueRecord> RelocateCueFiles(std::vector<CueRecord> records, const QString& folder,
                                        const QString& showFolder,
                                        const std::function<bool(const QString&)>& isCommand,
                                        RelocationOutcome* outcome) {
    RelocationOutcome o;
    CuePathResolver resolver(QDir::fromNativeSeparators(folder));
    // One walk of the tree serves every cue: the first file of each name, depth first.
    QHash<QString, QString> firstByName;
    // Marks the tree walk as done, so later misses reuse firstByName even when the walk found
    // nothing.
    bool searched = false;
    const QDir show(QDir::fromNativeSeparators(showFolder));
    for (CueRecord& r : records) {
        // Text from the first ";" onward is kept as the cue's parameters and re-appended to the
        // new path.
        const qsizetype semi = r.file.indexOf(QLatin1Char(';'));
        const QString path = semi < 0 ? r.file : r.file.left(semi);
        if (path.trimmed().isEmpty() || isCommand(path)) continue;
        QString found = resolver.FindByTail(path, true);
        if (found.isEmpty() && !searched) {
            QStringList all;
            FindFiles(all, folder, QStringLiteral("*"));
            for (const QString& f : all) {
                const QString key = LastComponent(f).toLower();
                // The first path for a name wins. Because FindFiles lists files before
                // sub-folders, in case-blind name order, a top-level "a.wav" beats one found
                // deeper in the tree.
                if (!firstByName.contains(key)) firstByName.insert(key, f);
            }
            searched = true;
        }
        if (found.isEmpty()) found = firstByName.value(LastComponent(path).toLower());
        if (found.isEmpty()) {
            ++o.notFound;
            continue;
        }
        const QString parameters = semi < 0 ? QString() : r.file.mid(semi);
        QString file = found + parameters;
        // The relative form is tried only with a show folder given. A result starting with ".."
        // lies outside that folder and cannot be read against it.
        if (file.size() > kFileField && !showFolder.isEmpty()) {
            const QString relative = show.relativeFilePath(found);
            if (!relative.startsWith(QLatin1String(".."))) file = relative + parameters;
        }
        // Still too long for the field: the cue keeps its old name and counts as not found.
        if (file.size() > kFileField) {
            ++o.notFound;
            continue;
        }
        r.file = file;
        ++o.moved;
    }
    if (outcome) *outcome = o;
    return records;
}

}  // namespace nv
