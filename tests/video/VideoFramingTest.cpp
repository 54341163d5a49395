// Framing of commands and the per-player splitting of replies.
#include <gtest/gtest.h>

#include "video/VideoFraming.h"

namespace {

using namespace nv::video;

TEST(VideoFraming, CommandsEndWithOneRecordSeparator) {
    EXPECT_EQ(Frame(QStringLiteral("play")), QByteArray("play\x1e"));
    EXPECT_EQ(Frame(QStringLiteral("play\x1e")), QByteArray("play\x1e"));
    EXPECT_EQ(Frame(QStringLiteral("bright100\x1eplay")), QByteArray("bright100\x1eplay\x1e"));
    // The system code page: a name with an accent goes out as one Windows-1252 byte.
    EXPECT_EQ(Frame(QStringLiteral("open/show/caf\u00e9.mp4")), QByteArray("open/show/caf\xe9.mp4\x1e"));
}

struct SplitCase {
    int player;  // 0 main or secondary, 1..4 network
    QByteArray chunk;
    QStringList pieces;
};

TEST(VideoFraming, RepliesAreSplitByEachPlayersRules) {
    const std::vector<SplitCase> cases = {
        {0,
         "done\x1e"
         "12",
         {"done", "12"}},
        {0,
         "open\x1e"
         "0\x1e"
         "15\x1e",
         {"open", "15"}},  // a lone "0" is no reply
        {0, "\x1e\x1e", {}},
        {0, "half a rep", {"half a rep"}},
        {1,
         "\nopen\r\x1e"
         "doneXF\x1e",
         {"open", "doneXF"}},  // first LF and first CR go
        {2, "OK\x1e", {"OK"}},
        {3, "OK\x1e", {"OK\x1e"}},  // players 3 and 4 split at CR only
        {3, "\nopen\rdone\r", {"open", "done", ""}},
        {4, "pict\rerror bad file", {"pict", "error bad file"}},
    };
    for (const SplitCase& c : cases) {
        const QStringList got =
            c.player == 0 ? SplitLocalReplies(c.chunk) : SplitNetReplies(c.chunk, c.player);
        EXPECT_EQ(got, c.pieces) << "player " << c.player << " chunk " << c.chunk.toStdString();
    }
}

}  // namespace
