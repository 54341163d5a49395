#pragma once
// What MIDI Show Control input does to the show. A message counts when it is addressed to our
// device id (`MscDeviceId`; 0x7F listens to every id) or to all, and carries our command format
// (`MscCommandFormat`; 0x7F, "All types", takes every format) or all types. Cue numbers name cues
// by their cue calls (MscCueMatch.h).
//
//   GO n, TIMED_GO t n   the cue n is selected, prepared and fired (trigger "msc"); TIMED_GO's
//                        time is not used: the cue's own times apply
//   GO, TIMED_GO t       Go on the selected cue
//   STOP n, GO_OFF n     the cue n stops and rewinds
//   STOP, ALL_OFF        Stop All
//   GO_OFF               Stop (the selected cue)
//   RESUME [n]           Resume
//   LOAD n               the cue n is selected and prepared; nothing plays
//   RESET                Stop All, then the first cue is selected and prepared
//   FIRE m               the hot key m plays (as F-keys and "f<m>" do)
//   SET, RESTORE, others the program has nothing they reach: told in the status row
// A cue number no cue call matches, and messages before a show is open, are told in the status
// row and change nothing. Nothing here ever opens a box.
//
// Threads: main thread only. Handling runs nested event loops (the selection's wait); messages
// that arrive meanwhile wait their turn and run in order afterwards.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "remote/msc/MscMessage.h"

namespace nv {

class OperatorPort;
class ShowCommands;

struct MscSettings {
    std::uint8_t deviceId = kMscAllCall;
    std::uint8_t commandFormat = kMscAllTypes;
};

class MscInput {
  public:
    // The cue calls of the open show, row by row (lower case).
    using CueCalls = std::function<std::vector<QString>()>;

    MscInput(ShowCommands& show, OperatorPort& op, CueCalls cueCalls, MscSettings settings);

    // One SysEx from a MIDI port. False when it is no MSC message (another reader may want it).
    bool Take(const std::uint8_t* bytes, std::size_t size);
    // Runs one message as if it had arrived (already filtered by device and format).
    void Run(const MscMessage& message);

    const MscSettings& Settings() const { return settings_; }

  private:
    void Act(const MscMessage& m);
    int RowOf(const MscMessage& m, const QString& what);
    void Tell(const QString& text, bool problem = true);

    ShowCommands& show_;
    OperatorPort& op_;
    CueCalls cueCalls_;
    MscSettings settings_;
    std::deque<MscMessage> pending_;
    bool running_ = false;
};

// The message in a line of the log: "GO 12 1" (cue number, list, path as given).
QString MscText(const MscMessage& m);

}  // namespace nv
