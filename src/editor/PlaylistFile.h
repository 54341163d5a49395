#pragma once
// A folder of sound files made into one cue: an M3U playlist of its sound files, sorted by name,
// written beside them.
//
// Threads: any.
#include <QString>

namespace nv {

// Writes `folder`/`name` (atomically) listing the folder's sound files by name. False with the
// reason when the folder holds none or the file cannot be written.
bool WritePlaylistOfFolder(const QString& folder, const QString& name, QString* error);

}  // namespace nv
