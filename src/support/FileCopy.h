#pragma once
// Threads: any thread.
#include <QString>

namespace nv {

// Copies `src` to `dst` in 1 MiB blocks; `dst` is created or overwritten. Returns false when the
// source cannot be read, the target cannot be written, or both name the same file (which would
// otherwise be truncated before it is read). The target is replaced atomically (AtomicFileWriter):
// a copy that fails or is killed part-way leaves no partial target, and an existing target keeps
// its mode.
bool CopyFileStream(const QString& src, const QString& dst);

}  // namespace nv
