/*
 * Reads a playlist file into memory once, then moves a cursor (next_) through its lines.
 * Playplaylist loads the file and advances to the first entry that resolves; ReadNext and Restart
 * move on from there, and HasMoreLines looks ahead without moving. Each entry taken is lower-cased
 * into PlaylistEntry and looked up by Find, whose result fills EntryPath. Close drops the lines,
 * cursor and path so another file can be opened.
 */
#include "audio/Playlist.h"

#include <QFile>
#include <QFileInfo>

#include "cuelist/CuePath.h"
#include "support/OperatorPort.h"
#include "support/Win1252.h"

namespace nv {

bool Playlist::Playplaylist(const QString& Filename, const QString& cueFolder) {
    // Close comes first so lines left from an earlier playlist never mix with this one's;
    // PlaylistFile is set even when the open then fails.
    Close();
    PlaylistFile = Filename;
    cueFolder_ = cueFolder;
    QFile f(Filename);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    for (const QByteArray& raw : bytes.split('\n')) {
        QByteArray line = raw;
        // Strips the carriage returns of Windows line ends, so "a.mp3\r\n" leaves "a.mp3".
        while (line.endsWith('\r'))
            line.chop(1);
        lines_.push_back(FromAnsi(line));
    }
    // A final line break leaves no line after it.
    if (!lines_.isEmpty() && lines_.back().isEmpty()) lines_.pop_back();

    while (next_ < lines_.size()) {
        const QString& line = lines_[next_++];
        // Blank lines name no file; reporting them as missing would only confuse.
        if (line.contains(QLatin1String("#EXT")) || line.trimmed().isEmpty()) continue;
        PlaylistEntry = line.toLower();
        const QString path = Find(PlaylistEntry);
        if (!path.isEmpty()) {
            EntryPath = path;
            PlaylistAtEnd = false;
            return true;
        }
        // Each missing entry gets its own message, and the loop goes on to the next line.
        op_.ShowError(QStringLiteral("Missing Playlist File"),
                      QStringLiteral("Unable to find ") + PlaylistEntry + QStringLiteral(".") +
                          QStringLiteral("\n\r") +
                          QStringLiteral("Please check your spelling or directories."));
    }
    // With no entry found, EntryPath falls back to PlaylistEntry, the text of the last entry
    // tried.
    EntryPath = PlaylistEntry;
    return false;
}

Playlist::Next Playlist::ReadNext() {
    while (next_ < lines_.size()) {
        const QString& line = lines_[next_++];
        if (line.contains(QLatin1String("#EXT")) || line.trimmed().isEmpty()) continue;
        PlaylistEntry = line.toLower();
        // Unlike Playplaylist, a missing entry is not reported here; the cursor stays after it and
        // the caller decides what to do.
        EntryPath = Find(PlaylistEntry);
        return EntryPath.isEmpty() ? Next::Missing : Next::Found;
    }
    return Next::End;
}

bool Playlist::HasMoreLines() const {
    for (qsizetype i = next_; i < lines_.size(); ++i)
        if (!lines_[i].contains(QLatin1String("#EXT")) && !lines_[i].trimmed().isEmpty()) return true;
    return false;
}

bool Playlist::Restart() {
    next_ = 0;
    while (next_ < lines_.size()) {
        const QString& line = lines_[next_++];
        if (line.contains(QLatin1String("#EXT"))) continue;
        PlaylistEntry = line.toLower();
        EntryPath = Find(PlaylistEntry);
        // A missing entry still counts here: EntryPath keeps the entry's own text and true is
        // returned.
        if (EntryPath.isEmpty()) EntryPath = PlaylistEntry;
        PlaylistAtEnd = false;
        return true;
    }
    return false;
}

void Playlist::Close() {
    lines_.clear();
    next_ = 0;
    EntryPath.clear();
}

QString Playlist::Find(const QString& entry) const {
    const QString trimmed = entry.trimmed();
    const QString here = QFileInfo(PlaylistFile).absolutePath();
    // The playlist's own folder is searched before the cue folder; an empty folder is skipped, and
    // the first resolver that reports the file wins.
    for (const QString& folder : {here, cueFolder_}) {
        if (folder.isEmpty()) continue;
        CuePathResolver resolver(folder);
        if (resolver.FileExists(trimmed)) return resolver.Resolve(trimmed);
    }
    return QString();
}

}  // namespace nv
