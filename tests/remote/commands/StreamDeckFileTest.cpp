#include <gtest/gtest.h>

#include <QFile>

#include "TempDir.h"
#include "remote/commands/StreamDeckFile.h"

namespace nv {
namespace {

using test::TempDir;

struct DeckCase {
    int mode;
    int row;
    const char* cueCall;
    QByteArray bytes;
};

TEST(StreamDeckFileTest, WritesTwoCrLfLinesInWindows1252) {
    const DeckCase cases[] = {
        {1, 6, "sq12", "Cue\r\n7\r\n"},
        {1, 0, "", "Cue\r\n1\r\n"},
        {2, 3, "sq12", "S\r\nQ12\r\n"},
        {2, 3, "", "\r\n\r\n"},
        {2, 3, "a", "A\r\n\r\n"},
        {2, 3, "\xc3\xa9t\xc3\xa9 1", "\xC9\r\nT\xC9 1\r\n"},  // "été 1" upper-cased, Windows-1252
        {2, 3,
         "\xe2\x82\xac"
         "5",
         "\x80\r\n"
         "5\r\n"},                                  // the euro sign has a byte too
        {2, 3, "\xf0\x9f\x8e\xb5x", "?\r\nX\r\n"},  // no byte for it: one '?'
    };
    TempDir dir;
    const QString path = dir.file("SDbutton.txt");
    // A longer file from before is replaced, not overwritten in place.
    dir.write("SDbutton.txt", QByteArray(100, 'z'));
    for (const DeckCase& c : cases) {
        SCOPED_TRACE(c.cueCall);
        StreamDeckFile(path).SendStreamDeck(c.mode, c.row, QString::fromUtf8(c.cueCall));
        EXPECT_EQ(TempDir::read(path), c.bytes);
        EXPECT_EQ(StreamDeckFile::Contents(c.mode, c.row, QString::fromUtf8(c.cueCall)), c.bytes);
    }
}

TEST(StreamDeckFileTest, OtherModesNeverTouchTheFile) {
    TempDir dir;
    const QString kept = dir.write("SDbutton.txt", "old\r\n");
    for (int mode : {0, 3, -1}) {
        StreamDeckFile(kept).SendStreamDeck(mode, 2, "sq1");
        StreamDeckFile(dir.file("absent.txt")).SendStreamDeck(mode, 2, "sq1");
    }
    EXPECT_EQ(TempDir::read(kept), QByteArray("old\r\n"));
    EXPECT_FALSE(QFile::exists(dir.file("absent.txt")));
    // Not even a path that cannot be written is tried.
    EXPECT_NO_THROW(StreamDeckFile(dir.file("missing/SDbutton.txt")).SendStreamDeck(0, 1, "x"));
}

TEST(StreamDeckFileTest, AFileThatCannotBeWrittenThrows) {
    TempDir dir;
    // A missing folder is made (an installed program's configuration folder may not exist yet), but
    // not one whose place a plain file holds.
    const StreamDeckFile intoMissingFolder(dir.file("missing/SDbutton.txt"));
    EXPECT_NO_THROW(intoMissingFolder.SendStreamDeck(1, 0, ""));
    EXPECT_EQ(TempDir::read(dir.file("missing/SDbutton.txt")), QByteArray("Cue\r\n1\r\n"));
    dir.write("plain", "x");
    const StreamDeckFile underAFile(dir.file("plain/SDbutton.txt"));
    EXPECT_THROW(underAFile.SendStreamDeck(1, 0, ""), StreamDeckFileError);
    const StreamDeckFile ontoAFolder(dir.path());
    EXPECT_THROW(ontoAFolder.SendStreamDeck(2, 0, "sq1"), StreamDeckFileError);
}

}  // namespace
}  // namespace nv
