#pragma once
// Which cue an MSC cue number means. A cue's cue call (its name up to the first "-") matches when,
// after any leading letters and blanks ("S12", "Q 12", "LX12"), it is a decimal number equal to
// the cue number: "12" matches "S12", "12", "012" and "12.0"; "12.5" matches "Q12.5"; "12" does
// not match "12.5", "12a" or a name without a number. The first matching row wins, as a cue call
// given to "play" does.
//
// Threads: any; pure.
#include <QString>
#include <vector>

namespace nv {

// The number a cue call stands for, normalised ("012.50" → "12.5"); empty when it stands for none.
QString MscCueNumberOf(const QString& cueCall);
// The first row whose cue call matches `cueNumber`, or -1.
int MscCueRow(const std::vector<QString>& cueCalls, const QString& cueNumber);

}  // namespace nv
