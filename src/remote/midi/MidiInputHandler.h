#pragma once
// What MIDI input does to the show. On each notification messages are taken from the queue one at
// a time; one that matches no rule is dropped and the next is taken; the first that matches is
// handled and ends the notification, so later messages wait for the next one and the window gets
// its turn in between. With N the note or program and V the velocity:
//   control change 123 (All Notes Off)  Stop All, then the selected row is prepared again
//   note on N, V > 0                     row N-1 is selected (unless it is) and prepared, then Go
//   program change N                     row N-1 is selected and prepared; nothing plays
//   note off N (or note on with V = 0)   row N-1 is selected (unless it is) and prepared; then
//                                        V > 0 stops it and rewinds, V = 0 pauses it
// Only messages on the listened channel count (`MidiChannel` 1..16; 0 listens on all). A row that
// does not exist is logged ("Midi error in row ...") and row 0 is selected instead.
//
// Threads: main thread only. Handling runs nested event loops (the waits of selection and Go);
// a notification arriving meanwhile is not handled inside them but once the current one is done,
// so a burst of messages never stacks one wait inside another.
#include <functional>

#include "remote/midi/MidiShortMessage.h"

namespace nv {

class ShowCommands;
class MidiInputQueue;

class MidiInputHandler {
  public:
    // `later` asks for another notification once the event loop has had its turn.
    MidiInputHandler(ShowCommands& show, MidiInputQueue& queue, std::function<void()> later);

    void SetChannel(int midiChannel) { channel_ = midiChannel; }
    int Channel() const { return channel_; }

    // One notification from the port.
    void Notification();

  private:
    bool Listened(const MidiShortMessage& m) const;
    // True when the message ends the notification.
    bool Handle(const MidiShortMessage& m);
    // The row a note or program means, or row 0 (selected, not prepared) when there is none.
    int RowOrFirst(int note, bool& exists);

    ShowCommands& show_;
    MidiInputQueue& queue_;
    std::function<void()> later_;
    int channel_ = 1;
    bool handling_ = false;
};

}  // namespace nv
