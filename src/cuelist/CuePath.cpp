/*
 * Resolves file names stored in cues against the show's folder, falling back to a case-insensitive
 * match for each path component. Joined turns backslashes into slashes and puts relative names
 * under the folder. Walk resolves the folder part once per resolver through WalkFolders, then
 * looks up the last component. Find reads each folder listing once, caches it, and builds a
 * lower-cased index on the first miss. ByTail retries Windows-style names by their longest tail
 * found under the show's folder, and ResolveCuePath and CueFileExists build a fresh resolver for
 * each call.
 */
#include "cuelist/CuePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QStringList>

namespace nv {

// Absolute names are kept as they are: folder "/shows/" with "snd\a.wav" gives "/shows/snd/a.wav".
QString CuePathResolver::Joined(const QString& name) const {
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/'))) return n;
    if (folder_.isEmpty()) return n;
    if (folder_.endsWith(QLatin1Char('/'))) return folder_ + n;
    return folder_ + QLatin1Char('/') + n;
}

// Listings are cached by folder string, and an unreadable folder is cached too, with readable
// false and no entries. An empty folder string lists ".".
const CuePathResolver::Listing& CuePathResolver::ListingOf(const QString& dir) {
    auto it = listings_.find(dir);
    if (it != listings_.end()) return *it;
    Listing listing;
    const QByteArray encoded = QFile::encodeName(dir.isEmpty() ? QStringLiteral(".") : dir);
    if (DIR* d = ::opendir(encoded.constData())) {
        listing.readable = true;
        while (const dirent* e = ::readdir(d)) {
            const QByteArray raw(e->d_name);
            if (raw == "." || raw == "..") continue;
            Entry entry;
            entry.name = QFile::decodeName(raw);
            if (e->d_type == DT_REG) {
                entry.isFile = true;
            } else if (e->d_type == DT_DIR) {
                entry.isDir = true;
            } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat st {};
                if (::stat((encoded + '/' + raw).constData(), &st) == 0) {
                    entry.isFile = S_ISREG(st.st_mode);
                    entry.isDir = S_ISDIR(st.st_mode);
                }
            }
            listing.order.push_back(entry.name);
            listing.exact.insert(entry.name, entry);
        }
        ::closedir(d);
    }
    return *listings_.insert(dir, std::move(listing));
}

const CuePathResolver::Entry* CuePathResolver::Find(const QString& dir, const QString& name) {
    // The listing is held in listings_, which this non-const method owns, so its lazily built
    // fields may be filled in.
    Listing& l = const_cast<Listing&>(ListingOf(dir));
    if (!l.readable) {
        // A folder we may pass through but not list: ask for the exact name only.
        auto known = l.exact.constFind(name);
        if (known != l.exact.constEnd()) return &*known;
        // A stat hit is cached in exact, but a miss is not cached, so the same missing name is
        // stat'ed again on the next lookup.
        const QString full = dir.isEmpty() ? name : dir + (dir.endsWith('/') ? "" : "/") + name;
        struct stat st {};
        if (::stat(QFile::encodeName(full).constData(), &st) != 0) return nullptr;
        return &*l.exact.insert(name, Entry{name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode)});
    }
    auto exact = l.exact.constFind(name);
    if (exact != l.exact.constEnd()) return &*exact;
    if (!l.foldedBuilt) {
        // Only a name whose case differs needs this: most shows never get here.
        for (const QString& n : l.order)
            l.folded.insert(n.toLower(), n);
        l.foldedBuilt = true;
    }
    auto folded = l.folded.constFind(name.toLower());
    if (folded == l.folded.constEnd()) return nullptr;
    // Every folded value comes from order, and every name in order is also in exact.
    return &*l.exact.constFind(*folded);
}

namespace {
QString JoinDir(const QString& dir, const QString& name) {
    return dir.isEmpty() ? name : dir + (dir.endsWith(QLatin1Char('/')) ? "" : "/") + name;
}
}  // namespace

// "." is skipped and ".." is appended unchecked, while each other component must be a listed
// folder. "/shows/SND" finds "/shows/snd"; the first missing component returns not found.
CuePathResolver::Folder CuePathResolver::WalkFolders(const QString& path) {
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            current = JoinDir(current, part);
            continue;
        }
        const Entry* e = Find(current, part);
        if (!e || !e->isDir) return {};
        current = JoinDir(current, e->name);
    }
    return {true, current};
}

QString CuePathResolver::Walk(const QString& path, bool& isFile) {
    isFile = false;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString last = path.mid(slash + 1);
    // The folders of a name are looked up once per resolver: a show's files mostly share a few.
    QString folderPath;
    // A slash at index 0 makes the folder "/", and no slash leaves it empty, which ListingOf lists
    // as ".".
    if (slash > 0) folderPath = path.left(slash);
    else if (slash == 0) folderPath = QStringLiteral("/");
    // Names ending in "/", "." or ".." are resolved wholly as folders, so isFile stays false.
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")) {
        const Folder whole = WalkFolders(path);
        return whole.found ? whole.path : QString();
    }
    auto folder = folders_.constFind(folderPath);
    // The result of each folder walk is cached per resolver, misses included.
    if (folder == folders_.constEnd()) folder = folders_.insert(folderPath, WalkFolders(folderPath));
    if (!folder->found) return {};
    const Entry* e = Find(folder->path, last);
    if (!e) return {};
    isFile = e->isFile;
    return JoinDir(folder->path, e->name);
}

QString CuePathResolver::ByTail(const QString& name, bool& isFile, bool anyPath) {
    // Only names written on Windows: a drive letter, a network share or "\" separators.
    const bool windows = name.contains(QLatin1Char('\\')) ||
                         (name.size() > 1 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter());
    // Names without Windows markers are tried only when anyPath is set, and nothing is tried
    // without a show folder.
    if ((!windows && !anyPath) || folder_.isEmpty()) return {};
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = n.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A drive such as "C:" is dropped. The server and share of "\\server\share\a.wav" stay as
    // leading parts that later tails skip.
    if (!parts.isEmpty() && parts.first().endsWith(QLatin1Char(':'))) parts.removeFirst();
    // The longest tail that exists under the show's folder: "C:\Shows\Old\sounds\a.wav"
    // finds "sounds/a.wav" beside the show.
    for (qsizetype first = 0; first < parts.size(); ++first) {
        const QString tail = parts.mid(first).join(QLatin1Char('/'));
        const QString found = Walk(Joined(tail), isFile);
        // Only a file ends the search; a tail that names a folder moves on to a shorter tail.
        if (!found.isEmpty() && isFile) return found;
    }
    isFile = false;
    return {};
}

QString CuePathResolver::Resolve(const QString& name) {
    const QString joined = Joined(name);
    bool isFile = false;
    const QString found = Walk(joined, isFile);
    // The exact or case-folded walk comes first, then the tail search. With no file found, a
    // folder hit or else the joined name is returned.
    if (!found.isEmpty() && isFile) return found;
    const QString byTail = ByTail(name, isFile);
    if (!byTail.isEmpty()) return byTail;
    return found.isEmpty() ? joined : found;
}

bool CuePathResolver::FileExists(const QString& name) {
    // An empty name never counts as an existing file.
    if (name.isEmpty()) return false;
    bool isFile = false;
    if (!Walk(Joined(name), isFile).isEmpty() && isFile) return true;
    return !ByTail(name, isFile).isEmpty() && isFile;
}

QString CuePathResolver::FindByTail(const QString& name, bool anyPath) {
    bool isFile = false;
    const QString found = ByTail(name, isFile, anyPath);
    return isFile ? found : QString();
}

// Nothing is shared between calls, so each call lists its folders afresh.
QString ResolveCuePath(const QString& name, const QString& folder) {
    return CuePathResolver(folder).Resolve(name);
}

bool CueFileExists(const QString& name, const QString& folder) {
    return CuePathResolver(folder).FileExists(name);
}

}  // namespace nv
