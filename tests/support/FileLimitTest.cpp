#include <gtest/gtest.h>
#include <sys/resource.h>

#include "support/FileLimit.h"

namespace nv {
namespace {

// A soft limit below the hard one (1024 on most systems, with connections able to use it up) is
// raised to the hard limit.
TEST(FileLimitTest, TheSoftLimitIsRaisedToTheHardOne) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max < 128) GTEST_SKIP() << "the hard limit is too low to lower the soft one";
    rlimit lowered = original;
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const FileLimit limit = RaiseFileLimit();
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    ::setrlimit(RLIMIT_NOFILE, &original);
    EXPECT_EQ(limit.before, 64);
    EXPECT_EQ(now.rlim_cur, original.rlim_max);
    EXPECT_EQ(limit.now, static_cast<long long>(original.rlim_max));
}

}  // namespace
}  // namespace nv
