#pragma once
// The command text of a MIDI output cue: "SS.D1" or "SS.D1.D2", the status byte in hexadecimal
// ("$" allowed), then the data bytes. "C1.5" is program change 5 on channel 2 (D1 decimal when it is
// alone); "91.3C.40" is note 0x3C at velocity 0x40 (both hexadecimal); "$91.$3C.64" reads D2 as
// written, here decimal 64. The channel digit of the status must be a decimal digit 1..9.
//
// Threads: any; pure.
#include <QString>

#include "remote/midi/MidiShortMessage.h"

namespace nv {

struct MidiCommandParse {
    bool ok = false;
    MidiShortMessage message;  // when ok; D2 of a two-part text is the previous message's D2
    // The operator's message when the text is refused for a reason worth a box of its own (empty
    // for texts that simply do not convert).
    QString problem;
    // The output would go out on the channel MIDI input listens on (a loop through a MIDI thru
    // could fire the show's own cues); parsing goes on.
    bool sameChannelAsInput = false;
};

// `midiChannel` is the input's channel setting (1..16, 0 listens on all and never warns).
MidiCommandParse ParseMidiCommand(const QString& text, int midiChannel, const MidiShortMessage& previous);

// Title of the boxes that refuse a command, and the warning's text.
QString MidiCommandProblemTitle();
QString MidiSameChannelWarning();

}  // namespace nv
