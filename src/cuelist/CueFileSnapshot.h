#pragma once
// A cue file read the way the show loads it, without touching anything: no questions, nothing
// written, upgraded or deleted, the current directory left alone. For exports and inspection.
#include <QString>
#include <QStringList>
#include <vector>

#include "cuelist/CueTable.h"

namespace nv {

struct CueFileSnapshot {
    CueTable table;
    std::vector<QString> names;
    QStringList missingFiles;  // sound files of the show that do not exist, as "cue N: file"
};

// False with `error` set (one line, for the operator) when the file is missing, unreadable, empty
// or not a cue file. Older 380-byte files are read as upgraded.
bool ReadCueFileSnapshot(const QString& path, CueFileSnapshot& snapshot, QString& error);

}  // namespace nv
