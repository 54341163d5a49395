// What MIDI looks like as text and as bytes: the command text of MIDI output cues, the byte
// streams ports deliver, and the port names the settings keep.
#include <gtest/gtest.h>

#include <vector>

#include "remote/midi/MidiCommandText.h"
#include "remote/midi/MidiPortName.h"
#include "remote/midi/MidiStreamParser.h"

namespace nv {
namespace {

// One row of the command table: the text, the MIDI channel the input listens on, and the expected
// parse.
struct CommandCase {
    const char* text;
    int midiChannel;
    bool ok;
    MidiShortMessage message;  // when ok
    // An empty string means the parse raises no box.
    const char* problem;       // box text, "" for none
    // Compared with sameChannelAsInput: only the row whose channel digit 2 matches input channel 3
    // sets it, and channel 0 does not.
    bool warns;
};

TEST(MidiCommandText, TheCommandsAndTheirRefusals) {
    // D2 is taken from here when a command gives only D1: "c1.5" yields {0xC1, 5, 0x22}.
    const MidiShortMessage previous{0x90, 0x11, 0x22};
    const CommandCase cases[] = {
        {"91.3C.40", 1, true, {0x91, 0x3C, 0x40}, "", false},
        {"c1.5", 1, true, {0xC1, 5, 0x22}, "", false},  // lone D1 is decimal, D2 kept
        {"$91.$3C.64", 1, true, {0x91, 0x3C, 64}, "", false},
        {"$91.$3C.$40", 1, true, {0x91, 0x3C, 0x40}, "", false},
        {"91.$3C.127", 1, true, {0x91, 0x3C, 0x7F}, "", false},  // after "$" D2 is as written
        {"91.$3C.7F", 1, false, {}, "", false},
        {"91.", 1, true, {0x91, 0, 0x22}, "", false},     // empty lone D1 is 0
        {"B2.$10", 1, true, {0xB2, 0, 0x22}, "", false},  // not decimal: 0
        {"$90.3C.7F", 1, false, {}, "Device number cannot be 0.", false},
        {"9A.3C.40", 1, false, {}, "", false},  // channel digit must be decimal
        {"9F.1", 1, false, {}, "", false},
        {"913C40", 1, false, {}, "Midi commands must have at least one \".\".", false},
        {"", 1, false, {}, "Midi commands must have at least one \".\".", false},
        {".3C.40", 1, false, {}, "", false},
        {"91..40", 1, false, {}, "", false},
        {"91.3C.", 1, false, {}, "", false},
        {"91.3C.40.7", 1, false, {}, "", false},
        {"91.200", 1, false, {}, "", false},  // no data byte above 127
        {"91.3C.80", 1, false, {}, "", false},
        {"71.3C.40", 1, false, {}, "", false},  // not a status byte
        {"F7.1", 1, false, {}, "", false},      // a lone SysEx end
        {"9.3C.40", 1, false, {}, "", false},
        {"$$91.3C.40", 1, false, {}, "", false},
        {"92.3C.40", 3, true, {0x92, 0x3C, 0x40}, "", true},  // input listens on channel 3 = digit 2
        {"92.3C.40", 0, true, {0x92, 0x3C, 0x40}, "", false},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.text);
        // With an unmarked D1 both data bytes read as hex ("91.3C.40"); once D1 carries "$", an
        // unmarked D2 reads as decimal ("91.$3C.127" gives 0x7F, "91.$3C.7F" fails) while "$40"
        // stays hex.
        const MidiCommandParse r = ParseMidiCommand(QString::fromLatin1(c.text), c.midiChannel, previous);
        EXPECT_EQ(r.ok, c.ok);
        // A refused command's message is not compared.
        if (c.ok) EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.problem, QString::fromLatin1(c.problem));
        EXPECT_EQ(r.sameChannelAsInput, c.warns);
    }
}

// The parser is passed by reference, so a partial message or running status left by one call
// carries into the next; each complete message reaches out through the callback.
std::vector<MidiShortMessage> Parse(MidiStreamParser& p, std::vector<std::uint8_t> bytes) {
    std::vector<MidiShortMessage> out;
    p.Feed(bytes.data(), bytes.size(), [&](const MidiShortMessage& m) { out.push_back(m); });
    return out;
}

// In "running status" the status 0x91 is reused for the pairs 62,0 and 64,90, giving three
// messages; real-time bytes inside a message and data with no status are dropped, and a message
// cut short by a new status is discarded.
TEST(MidiStreamParser, WholeMessagesOutOfWhatPortsDeliver) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<MidiShortMessage> want;
    } cases[] = {
        {"note on", {0x90, 60, 100}, {{0x90, 60, 100}}},
        {"running status", {0x91, 60, 100, 62, 0, 64, 90}, {{0x91, 60, 100}, {0x91, 62, 0}, {0x91, 64, 90}}},
        {"program change is two bytes", {0xC0, 3, 4}, {{0xC0, 3, 0}, {0xC0, 4, 0}}},
        {"clock inside a message", {0x90, 0xF8, 60, 0xFE, 100}, {{0x90, 60, 100}}},
        {"SysEx skipped, running status gone",
         {0x90, 1, 2, 0xF0, 0x7E, 0x10, 0xF7, 3, 4, 0xB0, 123, 0},
         {{0x90, 1, 2}, {0xB0, 123, 0}}},
        {"song position cancels running status", {0x90, 1, 2, 0xF2, 5, 6, 7, 8}, {{0x90, 1, 2}}},
        {"data without status", {60, 100, 0x80, 60, 64}, {{0x80, 60, 64}}},
        {"status cut short by another", {0x90, 60, 0xC2, 9}, {{0xC2, 9, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh parser per case keeps state from leaking between rows.
        MidiStreamParser p;
        EXPECT_EQ(Parse(p, c.bytes), c.want);
    }
}

TEST(MidiStreamParser, AMessageSplitAcrossDeliveries) {
    MidiStreamParser p;
    EXPECT_TRUE(Parse(p, {0x92, 60}).empty());
    EXPECT_EQ(Parse(p, {100}), (std::vector<MidiShortMessage>{{0x92, 60, 100}}));
    // Reset drops the running status 0x92, so 61,100 alone produces nothing.
    p.Reset();
    EXPECT_TRUE(Parse(p, {61, 100}).empty()) << "no running status survives a reset";
}

TEST(MidiPortName, SavedNamesFindTheirPort) {
    // Trailing client:port numbers are cut off; "a2j:Synth 12:3 (capture)" keeps its "12:3"
    // because that is not at the end.
    EXPECT_EQ(MidiPortDisplayName("UM-ONE:UM-ONE MIDI 1 24:0"), "UM-ONE:UM-ONE MIDI 1");
    EXPECT_EQ(MidiPortDisplayName("Midi Through:Midi Through Port-0 14:0"),
              "Midi Through:Midi Through Port-0");
    EXPECT_EQ(MidiPortDisplayName("nvtest:notes"), "nvtest:notes");
    EXPECT_EQ(MidiPortDisplayName("a2j:Synth 12:3 (capture)"), "a2j:Synth 12:3 (capture)");

    // FindMidiPort returns the index of the match, which may be exact, case-insensitive or a
    // leading part such as "UM-ONE" or "Midi Through"; no match, "None" and "" give -1.
    const QStringList ports{"Midi Through:Midi Through Port-0", "UM-ONE:UM-ONE MIDI 1", "nvtest:notes"};
    struct Case {
        const char* saved;
        int want;
    } cases[] = {
        {"UM-ONE:UM-ONE MIDI 1", 1},
        {"um-one:um-one midi 1", 1},
        {"UM-ONE", 1},
        {"nvtest:notes", 2},
        {"nvtest:other", -1},
        {"None", -1},
        {"", -1},
        {"Midi Through", 0},
        {"UM-TWO", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMidiPort(ports, c.saved), c.want) << c.saved;
}

}  // namespace
}  // namespace nv
