#pragma once
// Cue records refer to other cue lines by number: a control cue's numeric File, a cross-fade
// cue's CrossFadeCue and a time-line trigger's TimeLineCue. Every writer that opens or closes a
// gap in the file moves these references with the lines they name, through this one routine; the
// writers differ only in the rule they pass.
#include <QStringList>
#include <climits>

#include "cuelist/CueRecord.h"

namespace nv {

struct CueLineShift {
    int delta = 0;  // +1 when a line was opened, -1 when one was removed
    // A reference L moves when L >= the threshold of its kind; INT_MAX leaves that kind alone.
    int fileFrom = INT_MAX;
    int crossFadeFrom = INT_MAX;
    int timeLineFrom = INT_MAX;
    // Kinds whose numeric File is not a cue line (MIDI notes, lighting cue numbers, ...).
    QStringList fileKindsExempt;
};

// A new record became line r + 1: references to lines after r move up.
CueLineShift ShiftForInsert(int r);
// Line L was deleted on its own: references to L and later lines move down.
CueLineShift ShiftForDelete(int lineL);
// Line L was deleted as part of a group.
CueLineShift ShiftForGroupDelete(int lineL);
// A pasted record became line r + 2 (row r + 1).
CueLineShift ShiftForPaste(int r);

// Applies the rule to one record; returns whether anything changed.
bool ShiftCueLineRefs(CueRecord& record, const CueLineShift& shift);

}  // namespace nv
