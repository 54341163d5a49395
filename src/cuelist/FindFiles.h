#pragma once
// Looking for files in a folder tree, as the file collection commands do.
//
// Threads: any.
#include <QString>
#include <QStringList>

namespace nv {

// Appends to `files` the full path of every file (not folder) in `startDir` whose name matches
// the wildcard `mask` ("*.wav", "a.wav"), then searches each sub-folder whose name does not start
// with "." the same way: depth first. Names are compared without regard to case, as the shows'
// names were written on Windows; each folder is taken in name order (case-blind), so the first
// match is the same on every machine. Links to folders are not followed, so a loop in the tree
// cannot hold the search.
void FindFiles(QStringList& files, const QString& startDir, const QString& mask);

// Whether `name` matches the wildcard `mask` ("*" any run, "?" one character), case-blind.
bool MatchesMask(const QString& name, const QString& mask);

}  // namespace nv
