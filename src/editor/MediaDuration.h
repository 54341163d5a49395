#pragma once
// The length of a sound, video or picture file, as the media decoder reads it from the container
// (no decoding), in tenths of a second; 0 when the file cannot be read or has no length.
//
// Threads: any.
#include <QString>

namespace nv {

long long MediaDurationTenths(const QString& path);

}  // namespace nv
