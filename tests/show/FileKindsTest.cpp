/*
 * Runs one table of cue file texts through the four classifiers. Each text matches at most one
 * kind. Case of the extension does not matter, except that .GIF counts as video and .gif as a
 * picture. Text after a semicolon is ignored. Numbers, pairs, paths without an extension and the
 * empty text count as commands.
 */
#include <gtest/gtest.h>

#include "show/FileKinds.h"

namespace {

TEST(FileKinds, ClassifiesCueFileTexts) {
    struct Case {
        const char* text;
        bool sound, video, picture, command;
    } cases[] = {
        {"intro.wav", true, false, false, false},
        {"C:\\show\\Intro.MP3", true, false, false, false},
        {"clip.mp4;0,250", false, true, false, false},
        {"clip.MOV;10,20,5", false, true, false, false},
        {"still.jpg;0,99999", false, false, true, false},
        {"anim.GIF", false, true, false, false},
        {"logo.gif", false, false, true, false},
        {"logo.png", false, false, true, false},
        {"playlist.m3u", false, false, false, false},
        {"song.mid", false, false, false, false},
        {"3", false, false, false, true},
        {"2.5", false, false, false, true},
        {"/nvsound/scene 3", false, false, false, true},
        {"1@255,2@128", false, false, false, true},
        {"noextension", false, false, false, true},
        {"", false, false, false, true},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        // Streaming the text onto each expectation names the failing row.
        EXPECT_EQ(nv::IsSound(t), c.sound) << c.text;
        EXPECT_EQ(nv::IsVideo(t), c.video) << c.text;
        EXPECT_EQ(nv::IsPicture(t), c.picture) << c.text;
        EXPECT_EQ(nv::IsCommand(t), c.command) << c.text;
    }
}

}  // namespace
