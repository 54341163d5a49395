/*
 * Checks that RecordSplitter cuts a byte stream into records at the 0x1e separator across several
 * reads. The tests also cover keeping and later handing over unterminated bytes and dropping a
 * record past kMaxRecord bytes. The last test checks PlayerLink::Frame, which encodes one reply
 * for sending.
 */
#include <gtest/gtest.h>

#include "vidorra/PlayerLink.h"
#include "vidorra/RecordSplitter.h"

using vidorra::PlayerLink;
using vidorra::RecordSplitter;

namespace {

TEST(RecordSplitter, CutsAtSeparatorsAcrossReads) {
    RecordSplitter s;
    // Only complete records are returned; "volume8" waits as the rest until its "0" and separator
    // arrive.
    EXPECT_EQ(s.feed("bright100\x1evolume8"), (QList<QByteArray>{"bright100"}));
    EXPECT_TRUE(s.hasRest());
    // Empty and space-only records between separators are skipped.
    EXPECT_EQ(s.feed("0\x1e\x1e \x1eplay\x1einfade2000\x1e"),
              (QList<QByteArray>{"volume80", "play", "infade2000"}));
    EXPECT_FALSE(s.hasRest());
}

TEST(RecordSplitter, HandsOverAnUnterminatedRestOnce) {
    RecordSplitter s;
    // A trailing record with no separator yields nothing from feed; takeRest hands it over once
    // and then comes back empty.
    EXPECT_TRUE(s.feed("stop").isEmpty());
    EXPECT_EQ(s.takeRest(), QByteArray("stop"));
    EXPECT_TRUE(s.takeRest().isEmpty());
}

TEST(RecordSplitter, DropsARecordThatNeverEnds) {
    RecordSplitter s;
    // After more than kMaxRecord bytes with no separator, the bytes are discarded and counted, and
    // splitting carries on normally.
    s.feed(QByteArray(RecordSplitter::kMaxRecord + 1, 'x'));
    EXPECT_EQ(s.takeDropped(), RecordSplitter::kMaxRecord + 1);
    EXPECT_FALSE(s.hasRest());
    EXPECT_EQ(s.feed("play\x1e"), (QList<QByteArray>{"play"}));
}

TEST(PlayerLinkFrame, RepliesAreWindows1252WithTheGivenEnding) {
    EXPECT_EQ(PlayerLink::Frame(QStringLiteral("open"), "\x1e"), QByteArray("open\x1e"));
    // Windows-1252 turns é into 0xE9 and € into 0x80, and the given ending is appended.
    EXPECT_EQ(PlayerLink::Frame(QStringLiteral("error Caf\u00e9 \u20ac"), "\r"),
              QByteArray("error Caf\xe9 \x80\r"));
}

}  // namespace
