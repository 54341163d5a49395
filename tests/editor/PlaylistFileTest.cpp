// The playlist a folder of sound files becomes.
#include <gtest/gtest.h>

#include <QDir>

#include "EditorFixture.h"
#include "TempDir.h"
#include "editor/PlaylistFile.h"

using namespace nv;
using nv::test::TempDir;

namespace {

TEST(PlaylistFileTest, KindsInOrderCaseBlindFullPathsAppended) {
    TempDir dir;
    for (const char* n : {"b.wav", "a.mp3", "C.MP3", ".mp3", "d.aiff", "e.aif", "notes.txt", "f.ogg"})
        dir.write(n, "x");
    QDir(dir.path()).mkpath("sub");
    dir.write("sub/g.mp3", "x");
    const QString list = dir.write("playlist.m3u", "#EXTM3U");  // no line end: one is added
    int lines = 0;
    QString error;
    // Sound files are listed mp3, ogg, wav, aif, then aiff, sorted without regard to case within
    // each kind. The result has six lines. ".mp3", notes.txt and the file in sub are left out.
    ASSERT_TRUE(AppendPlaylistOfFolder(dir.path(), list, &lines, &error)) << qPrintable(error);
    EXPECT_EQ(lines, 6);
    const QString p = dir.path() + "/";
    // Each entry is the full path ending in CRLF, appended after the existing header.
    const QByteArray expected = "#EXTM3U\r\n" + (p + "a.mp3\r\n" + p + "C.MP3\r\n" + p + "f.ogg\r\n" + p +
                                                 "b.wav\r\n" + p + "e.aif\r\n" + p + "d.aiff\r\n")
                                                    .toLocal8Bit();
    EXPECT_EQ(TempDir::read(list), expected);
}

TEST(PlaylistFileTest, AFolderWithoutSoundsWritesNothing) {
    TempDir dir;
    dir.write("readme.txt", "x");
    // Lines starts at -1 so the test shows the call sets it to 0. No playlist file is created.
    int lines = -1;
    QString error;
    EXPECT_TRUE(AppendPlaylistOfFolder(dir.path(), dir.file("playlist.m3u"), &lines, &error));
    EXPECT_EQ(lines, 0);
    EXPECT_FALSE(QFile::exists(dir.file("playlist.m3u")));
}

// The editor's folder check writes the same playlist, replacing an old one.
class FolderCheckTest : public ::testing::Test, public nv::test::EditorFixture {};

TEST_F(FolderCheckTest, AFolderAsTheFileBecomesItsPlaylist) {
    LoadThree();
    QDir(dir.path()).mkpath("music");
    dir.write("music/b.wav", "x");
    dir.write("music/a.mp3", "x");
    dir.write("music/playlist.m3u", "stale\r\n");
    editor.Form().Edit2 = "music";
    // Yes is queued for the "No Sound file selected" question, which offers to turn the folder
    // into a playlist.
    op.Answer(mbYes);
    EXPECT_TRUE(editor.Edit2Test());
    EXPECT_EQ(op.titles(), QStringList({"No Sound file selected"}));
    const QString music = QFileInfo(dir.file("music")).absoluteFilePath();
    EXPECT_EQ(editor.Form().Edit2, music + "/playlist.m3u") << qPrintable(editor.Form().Edit2);
    // The stale content is gone. The playlist is rewritten from scratch with full paths, a.mp3
    // before b.wav, and it does not list itself.
    EXPECT_EQ(TempDir::read(dir.file("music/playlist.m3u")),
              (music + "/a.mp3\r\n" + music + "/b.wav\r\n").toLocal8Bit());
}

}  // namespace
