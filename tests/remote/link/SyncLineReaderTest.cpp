/*
 * Checks that SyncLineReader cuts a byte stream into lines at each LF, keeping the CR before it,
 * holds an unfinished tail as pending, and drops any line longer than its limit. Feed returns the
 * lines completed by each chunk. Pending and TakeDroppedCount report state between calls, and
 * taking the count resets it.
 */
#include <gtest/gtest.h>

#include "remote/link/SyncLineReader.h"

namespace nv::test {
namespace {

// One scenario: chunks fed in order, the lines expected across all Feed calls, how many lines were
// dropped for length, and the bytes left pending.
struct FeedCase {
    const char* what;
    QList<QByteArray> chunks;
    QList<QByteArray> lines;
    int dropped;
    qsizetype pending;
};

TEST(SyncLineReaderTest, CutsLinesAndBoundsLongOnes) {
    const qsizetype max = SyncLineReader::kMaxLineBytes;
    // One byte over the limit, so it must be dropped even before its line end arrives.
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
            // Pending never passes the limit after any chunk, so an over-long line is not
            // buffered.
            EXPECT_LE(reader.Pending(), max);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(reader.TakeDroppedCount(), c.dropped);
        EXPECT_EQ(reader.TakeDroppedCount(), 0);
        EXPECT_EQ(reader.Pending(), c.pending);
    }
}

// A reader made with its own limit drops by that limit, whatever the cutting into chunks; the line
// end counts toward it.
TEST(SyncLineReaderTest, OwnLimitCountsTheLineEnd) {
    for (const int chunk : {1, 2, 3, 100}) {
        SCOPED_TRACE(chunk);
        // With limit 6, "play\r\n" is exactly 6 and kept, "stop!\r\n" is 7 and dropped, "goto\n"
        // is kept, and the unfinished "1234567" passes 6 and counts as dropped, giving 2.
        SyncLineReader reader(6);
        const QByteArray stream = "play\r\nstop!\r\ngoto\n1234567";
        QList<QByteArray> lines;
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            lines += reader.Feed(stream.mid(at, chunk));
        EXPECT_EQ(lines, (QList<QByteArray>{"play\r\n", "goto\n"}));
        EXPECT_EQ(reader.TakeDroppedCount(), 2);
        EXPECT_EQ(reader.Pending(), 0);
    }
    // A limit of 0 is raised to 1.
    EXPECT_EQ(SyncLineReader(0).MaxLineBytes(), 1);
}

}  // namespace
}  // namespace nv::test
