// The recent free commands of OSC and mixer cues.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "editor/RecentCommands.h"

namespace nv {
namespace {

TEST(RecentCommands, TwelvePerKindNewestKeptAndNoneForOtherKinds) {
    test::TempDir dir;
    RecentCommands recent(dir.file("cfg/recent.ini"));
    for (int i = 0; i < 14; ++i)
        recent.Add("9", QStringLiteral("/go %1").arg(i, 2, 10, QChar('0')));
    recent.Add("9", "/go 05");  // again: moves to the front, not twice
    recent.Add("10", "2,5-6");
    recent.Add("2", "a.wav");
    const QStringList osc = recent.List("9");
    ASSERT_EQ(osc.size(), RecentCommands::kMax);
    EXPECT_EQ(osc.count("/go 05"), 1);
    EXPECT_FALSE(osc.contains("/go 00")) << "the oldest went";
    EXPECT_FALSE(osc.contains("/go 01"));
    EXPECT_TRUE(osc.contains("/go 13"));
    EXPECT_EQ(recent.List("10"), QStringList{"2,5-6"});
    EXPECT_TRUE(recent.List("2").isEmpty());
    EXPECT_TRUE(RecentCommands().List("9").isEmpty()) << "no file, no list";
}

}  // namespace
}  // namespace nv
