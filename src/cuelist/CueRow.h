#pragma once
// Turning one stored cue record into its row of the cue table, and the small per-row facts the
// grid and the exports derive from a row.
#include <QString>

#include "cuelist/CueRecord.h"
#include "cuelist/CueTable.h"

namespace nv {

// Fills columns 3..43 of `row` from the record, in the text forms the rest of the program reads.
// Conversions that have no text (NaN or overflowing times) give "0"; nothing here fails. Network
// video files that are not absolute are made absolute against `cueFolder` (with its trailing
// separator).
void FillCueRow(CueTable& table, int row, const CueRecord& record, const QString& cueFolder);

// Lower-cased text before the first "-" of a cue name (the whole name when it has none).
QString CueCallKeyOf(const QString& name);

// "F1".."F12" for hot keys 1..12, "k" for 13, "l" for 14, else empty.
QString HotKeyLabel(int hotKey);

// The "h:mm" text of a clock trigger stored as minutes of the day; false when the value has no
// such text.
bool ClockSpotText(float minutesOfDay, QString& out);

}  // namespace nv

namespace nv {
// Whether the load checks that the row's file exists: sound cues whose File is a path (not a cue
// line number and not an internet stream).
bool NeedsFileCheck(const QString& kind, const QString& file);
}  // namespace nv
