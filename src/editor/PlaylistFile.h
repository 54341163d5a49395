#pragma once
// A folder of sound files made into one cue: an M3U playlist listing the folder's sound files by
// full path, MP3s first, then OGG, WAV, M4A, WMA and AIFF files, each kind in name order. The
// cue editor's folder check and the File menu's "Create Playlist from Folder" both write it.
//
// Threads: any.
#include <QString>
#include <QStringList>

namespace nv {

// The file name patterns, in the order the playlist takes them.
const QStringList& PlaylistPatterns();

// The lines the playlist gets for `folder` (not its sub-folders): for each pattern in order, the
// files it matches (case-blind, as shows come from Windows; each in name order), each as the
// playlist's folder joined with the name. Names with no "." after their first character are left
// out, and so is the playlist itself.
QStringList PlaylistLinesOfFolder(const QString& folder, const QString& playlistPath);

// Adds those lines to the end of `playlistPath` (created when missing), Windows-1252 text with
// CRLF line ends. The file is replaced whole (AtomicFileWriter), so a failure or a kill leaves
// it as it was. `lines` (when given) gets the number of lines added; nothing is written when
// there are none. False with the reason when the file cannot be read or written.
bool AppendPlaylistOfFolder(const QString& folder, const QString& playlistPath, int* lines, QString* error);

}  // namespace nv
