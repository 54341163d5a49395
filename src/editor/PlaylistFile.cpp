/*
 * Lists a folder's sound files in pattern order and then name order, and appends them to a
 * playlist file. PlaylistLinesOfFolder only builds the lines; AppendPlaylistOfFolder reads the old
 * text, adds those lines and replaces the file through AtomicFileWriter.
 */
#include "editor/PlaylistFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "cuelist/FindFiles.h"
#include "support/AtomicFileWriter.h"
#include "support/Win1252.h"

namespace nv {

const QStringList& PlaylistPatterns() {
    static const QStringList patterns{
        QStringLiteral("*.mp3"), QStringLiteral("*.ogg"), QStringLiteral("*.wav"), QStringLiteral("*.m4a"),
        QStringLiteral("*.wma"), QStringLiteral("*.aif"), QStringLiteral("*.aiff")};
    return patterns;
}

QStringList PlaylistLinesOfFolder(const QString& folder, const QString& playlistPath) {
    const QDir dir(folder);
    const QFileInfo playlist(playlistPath);
    const QString listFolder = playlist.absolutePath();
    // One case-blind listing serves every pattern, and the pattern loop is the outer loop, so
    // kinds come in pattern order with names sorted within each kind.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    QStringList lines;
    for (const QString& pattern : PlaylistPatterns()) {
        for (const QString& name : names) {
            // ".mp3" alone is no sound file's name.
            if (name.indexOf(QLatin1Char('.'), 1) < 1 || !MatchesMask(name, pattern)) continue;
            if (dir.absoluteFilePath(name) == playlist.absoluteFilePath()) continue;
            // The path is built from the playlist's folder, not from `folder`.
            lines << QDir(listFolder).filePath(name);
        }
    }
    return lines;
}

bool AppendPlaylistOfFolder(const QString& folder, const QString& playlistPath, int* lines, QString* error) {
    const QStringList found = PlaylistLinesOfFolder(folder, playlistPath);
    if (lines) *lines = static_cast<int>(found.size());
    // With no lines, the file is neither read nor created, and the call succeeds.
    if (found.isEmpty()) return true;
    QByteArray text;
    QFile old(playlistPath);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly)) {
            if (error) *error = old.errorString();
            return false;
        }
        text = old.readAll();
        // If the last line has no line end, CRLF is added first so the first new path does not
        // join it.
        if (!text.isEmpty() && !text.endsWith('\n')) text += "\r\n";
    }
    for (const QString& line : found)
        text += ToAnsi(line) + "\r\n";
    return AtomicFileWriter::WriteFile(playlistPath, text, error);
}

}  // namespace nv
