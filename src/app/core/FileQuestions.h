#pragma once
// What the File menu's commands share when they ask for files: the show files' filter, the one
// answer of a chooser, and whether two names are the same file.
//
// Threads: main thread only (the chooser runs a nested event loop).
#include <QString>

#include "support/OperatorPort.h"

namespace nv {

inline const QString kCueFileFilter = QStringLiteral("Cue Files (*.cue)|*.CUE|All Files|*.*");

// A dialog's answer up to its first carriage return: a name pasted with a line break in it must
// not become part of a file name.
QString FirstLine(const QString& text);
// The chooser's first answer (up to its first carriage return); empty when it was cancelled.
QString OneAnswer(OperatorPort& op, const FileQuestion& question);
// Both name the same file (links and "." / ".." resolved where the file exists).
bool SameFile(const QString& a, const QString& b);

}  // namespace nv
