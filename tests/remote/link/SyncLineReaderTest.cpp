#include <gtest/gtest.h>

#include "remote/link/SyncLineReader.h"

namespace nv::test {
namespace {

struct FeedCase {
    const char* what;
    QList<QByteArray> chunks;
    QList<QByteArray> lines;
    int dropped;
    qsizetype pending;
};

TEST(SyncLineReaderTest, CutsLinesAndBoundsLongOnes) {
    const qsizetype max = SyncLineReader::kMaxLineBytes;
    const QByteArray huge(max + 1, 'x');
    const FeedCase cases[] = {
        {"two lines in one chunk", {"play\r\nstop\r\n"}, {"play\r\n", "stop\r\n"}, 0, 0},
        {"a line across chunks", {"go", "to 4\r", "\n"}, {"goto 4\r\n"}, 0, 0},
        {"LF alone ends a line", {"stop\nplay"}, {"stop\n"}, 0, 4},
        {"an empty line", {"\r\n"}, {"\r\n"}, 0, 0},
        {"exactly the limit with its end",
         {QByteArray(max - 2, 'a') + "\r\n"},
         {QByteArray(max - 2, 'a') + "\r\n"},
         0,
         0},
        {"over the limit with its end", {huge + "\r\nstop\r\n"}, {"stop\r\n"}, 1, 0},
        {"over the limit, its end comes later",
         {huge, QByteArray(1000, 'y'), "tail\r\nplay\r\n"},
         {"play\r\n"},
         1,
         0},
        {"many long chunks without an end", {huge, huge, huge, huge}, {}, 1, 0},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        SyncLineReader reader;
        QList<QByteArray> lines;
        for (const QByteArray& chunk : c.chunks) {
            lines += reader.Feed(chunk);
            EXPECT_LE(reader.Pending(), max);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(reader.TakeDroppedCount(), c.dropped);
        EXPECT_EQ(reader.TakeDroppedCount(), 0);
        EXPECT_EQ(reader.Pending(), c.pending);
    }
}

}  // namespace
}  // namespace nv::test
