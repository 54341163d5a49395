#include <gtest/gtest.h>

#include <string>

#include "remote/osc/OSCPattern.h"

namespace nv {
namespace {

struct PatternCase {
    const char* pattern;
    const char* address;
    bool matches;
};

TEST(OSCPatternTest, FollowsTheOSCRules) {
    const PatternCase cases[] = {
        // plain characters: both texts must end together
        {"/nvsound", "/nvsound", true},
        {"/nvsound", "/nvsound/play", false},
        {"/nvsound/play", "/nvsound", false},
        {"/nvsound", "/nvSound", false},
        {"", "", true},
        {"", "/", false},
        // ?
        {"/x/?", "/x/a", true},
        {"/x/?", "/x/", false},
        {"/x/?", "/x/ab", false},
        {"/x/??", "/x/ab", true},
        // *
        {"/nvsound/*", "/nvsound/play", true},
        {"/nvsound/*", "/nvsound/", true},
        {"/nvsound/*", "/nvsound", false},
        {"*", "", true},
        {"*", "/any/thing", true},
        {"/*/play", "/nvsound/play", true},
        {"/*/play", "/a/b/play", true},
        {"/*y", "/play", true},
        {"/*y", "/plan", false},
        {"/**a*", "/banana", true},
        {"/*a*a*a*b", "/aaaaaaaaaaaaaaaaaaaa", false},
        {"/*a*a*a*b", "/aaaaaaaaaaaaaaaaaaab", true},
        // [...] and [!...]
        {"/x/[abc]", "/x/b", true},
        {"/x/[abc]", "/x/d", false},
        {"/x/[a-c]", "/x/b", true},
        {"/x/[a-c]", "/x/c", true},
        {"/x/[a-c]", "/x/d", false},
        {"/x/[!a-c]", "/x/d", true},
        {"/x/[!a-c]", "/x/b", false},
        {"/x/[!a-c]", "/x/", false},
        {"/ch/[0-3][0-9]", "/ch/05", true},
        {"/ch/[0-3][0-9]", "/ch/45", false},
        {"/x/[c-a]", "/x/b", true},  // a reversed range is the same range
        {"/x/[a-]", "/x/-", true},   // "-" last stands for itself
        {"/x/[-a]", "/x/-", true},   // "-" first too
        {"/x/[!]", "/x/q", true},    // the inverted empty set takes any character
        {"/x/[]", "/x/q", false},    // the empty set takes none
        {"/x/[*?]", "/x/?", true},   // no special meaning inside brackets
        {"/x/[*?]", "/x/a", false},
        {"/x/[ab", "/x/a", false},  // unclosed
        // {a,b}
        {"/x/{go,stop}", "/x/stop", true},
        {"/x/{go,stop}", "/x/go", true},
        {"/x/{go,stop}", "/x/pause", false},
        {"/x/{go,stop}", "/x/gostop", false},
        {"/x/{st,stop}", "/x/stop", true},  // a failing first alternative does not hide the second
        {"/x/{a,ab}c", "/x/abc", true},
        {"/x/{,a}", "/x/", true},         // an empty alternative stands for no characters
        {"/x/{go,stop", "/x/go", false},  // unclosed
        {"/x/{*}", "/x/*", true},         // alternatives are literal
        {"/x/{*}", "/x/a", false},
        // all together
        {"/*/{play,stop}[0-9]", "/nvsound/stop7", true},
        {"/*/{play,stop}[0-9]", "/nvsound/stop", false},
        // special characters in the address are plain text
        {"/x/a", "/x/?", false},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.address);
        EXPECT_EQ(OSCPatternMatches(c.pattern, c.address), c.matches);
    }
}

TEST(OSCPatternTest, BytesAboveAsciiCompareAsThemselves) {
    EXPECT_TRUE(OSCPatternMatches("/caf\xc3\xa9", "/caf\xc3\xa9"));
    EXPECT_TRUE(OSCPatternMatches("/caf??", "/caf\xc3\xa9"));
    EXPECT_TRUE(OSCPatternMatches("/x/[\x80-\xff]", "/x/\xe9"));
    EXPECT_FALSE(OSCPatternMatches("/x/[!\x80-\xff]", "/x/\xe9"));
}

TEST(OSCPatternTest, HostilePatternsFinish) {
    // Backtracking over many stars would take ages on these; the match must still answer.
    const std::string stars(2000, '*');
    const std::string as(2000, 'a');
    EXPECT_FALSE(OSCPatternMatches(stars + "b", as));
    EXPECT_TRUE(OSCPatternMatches(stars + "a", as));
    std::string alternatives;
    for (int i = 0; i < 200; ++i)
        alternatives += "*{a,aa,aaa}";
    EXPECT_FALSE(OSCPatternMatches(alternatives + "b", as));
}

}  // namespace
}  // namespace nv
