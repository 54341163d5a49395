#pragma once
// Threads: any thread.
#include <QString>

namespace nv {

// Copies `src` to `dst` in 1 MiB blocks; `dst` is created or overwritten. Returns false when the
// source cannot be read, the target cannot be written, or both name the same file (which would
// otherwise be truncated before it is read). A copy that fails part-way leaves no partial target.
bool CopyFileStream(const QString& src, const QString& dst);

}  // namespace nv
