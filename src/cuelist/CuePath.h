#pragma once
// File names inside cue records were often written on Windows: "\" separators, drive letters
// and a file system that ignores case. These resolve such a name to a file on this machine.
#include <QString>

namespace nv {

// "\" becomes "/"; a relative name is taken against `folder`. When that file does not exist, each
// path component is looked up without regard to case, so "Sounds\Intro.WAV" still finds
// "sounds/intro.wav". Returns the resolved path, or the plain joined path when nothing matches.
QString ResolveCuePath(const QString& name, const QString& folder);

// Whether ResolveCuePath finds an existing file.
bool CueFileExists(const QString& name, const QString& folder);

}  // namespace nv
