/*
 * Raises the soft open-file limit to the hard limit using getrlimit and setrlimit.
 */
#include "support/FileLimit.h"

#include <sys/resource.h>

namespace nv {

FileLimit RaiseFileLimit() {
    FileLimit out;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return out;
    out.before = static_cast<long long>(limit.rlim_cur);
    out.now = out.before;
    // Already at the hard limit: nothing is raised, and before equals now.
    if (limit.rlim_cur == limit.rlim_max) return out;
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) out.now = static_cast<long long>(raised.rlim_cur);
    return out;
}

}  // namespace nv
