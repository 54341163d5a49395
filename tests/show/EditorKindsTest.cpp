// The cue editor's kind list: what it offers depends on the links present when the window first
// comes up, and a MIDI output chosen later adds its kind once.
#include <gtest/gtest.h>

#include "show/EditorKinds.h"

namespace nv {
namespace {

TEST(EditorKinds, TheListFollowsTheLinksPresent) {
    struct Case {
        bool midi, lighting;
        QStringList captions;
    } cases[] = {
        {false,
         false,
         {"Sound", "OSC Command", "Video", "Secondary Video", "Network Video", "Mixer Mute & Control",
          "DMX Command"}},
        {true,
         true,
         {"Sound", "OSC Command", "Video", "Secondary Video", "Network Video", "Midi Output",
          "NV Lighting Cue", "Mixer Mute & Control", "DMX Command"}},
    };
    for (const Case& c : cases) {
        EditorKinds k;
        k.Build(c.midi, c.lighting);
        EXPECT_EQ(k.Captions(), c.captions);
        for (int i = 0; i < k.Captions().size(); ++i)
            EXPECT_EQ(k.PositionOf(k.KindAt(i)), i);
    }
}

TEST(EditorKinds, AnOutputChosenLaterAddsMidiOutputOnce) {
    EditorKinds k;
    int changes = 0;
    k.onChanged = [&] { ++changes; };
    k.AddMidiOutput();  // before the list exists: the build decides
    EXPECT_TRUE(k.Captions().isEmpty());
    k.Build(false, false);
    k.AddMidiOutput();
    k.AddMidiOutput();
    EXPECT_EQ(k.Captions().last(), "Midi Output");
    EXPECT_EQ(k.KindAt(k.Captions().size() - 1), "6");
    EXPECT_EQ(k.Captions().count("Midi Output"), 1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(k.KindAt(99), "");
    EXPECT_EQ(k.PositionOf("7"), -1);
}

}  // namespace
}  // namespace nv
