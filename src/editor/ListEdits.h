#pragma once
// The list edits of a show as changes of its records: delete one cue or a group, paste a cue or
// a group after a line, move a cue, renumber the cue calls. References between cues (a control cue's target
// line, a cross fade's other cue, a time line's cue) follow the cues they name.
//
// Threads: any; pure.
#include <vector>

#include "cuelist/CueRecord.h"

namespace nv {

// Deletes line `line` (1-based); later references to it and after it move down by one.
std::vector<CueRecord> DeleteCue(std::vector<CueRecord> records, int line);
// Deletes rows `first`..`last` (0-based, inclusive), as single deletes from the last up, with the
// group's own rule for cross fades (a reference to a deleted cue itself stays).
std::vector<CueRecord> DeleteGroup(std::vector<CueRecord> records, int first, int last);
// Pastes `clip` after row `row` (0-based; -1 pastes at the top), keeping their order.
std::vector<CueRecord> PasteAfter(std::vector<CueRecord> records, int row,
                                  const std::vector<CueRecord>& clip);
// Swaps rows `upper` and `upper + 1` (0-based). Every reference to either of the two cues, from
// any record, follows its cue; nothing else changes. Rows outside the list: nothing.
std::vector<CueRecord> SwapCues(std::vector<CueRecord> records, int upper);
// Moves the cue at row `from` to row `to`, the cues between shifting one place towards `from`:
// the same records and references as swapping it one place at a time.
std::vector<CueRecord> MoveCue(std::vector<CueRecord> records, int from, int to);
// Cue calls renumbered by kind: "S" sounds, "V" videos, "C" control, delay and command cues,
// each counter starting at `step` and growing by it.
std::vector<CueRecord> Renumber(std::vector<CueRecord> records, int step);

}  // namespace nv
