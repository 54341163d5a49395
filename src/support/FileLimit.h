#pragma once
// The process's limit of open files. A show opens many files (sounds, the cue file, the log) and
// listens on several ports; with the usual soft limit of 1024 a crowd of connections could take the
// last descriptors and leave the next cue silent. At start the soft limit is raised to the hard
// one, which the system grants without privileges.
//
// Threads: call once at start, before other threads open files.
#include <sys/types.h>

namespace nv {

struct FileLimit {
    long long before = 0;
    long long now = 0;  // 0 when it could not be read
};

// Raises the soft RLIMIT_NOFILE to the hard limit; returns the limits before and after.
FileLimit RaiseFileLimit();

}  // namespace nv
