#pragma once
// The cue call a new cue gets when "Auto increment Cue Call" is on: the last cue's call with its
// number moved on by the step ("S12" → "S13", "LX5" → "LX6"); a call without a number is taken
// as it is; a show of fewer than two cues starts at "S1".
//
// Threads: any; pure.
#include <QString>

namespace nv {

// `lastName` is the name of the last cue ("S12-Intro"), `cueCount` the number of cues.
QString NewCueCall(const QString& lastName, int cueCount, int step);

}  // namespace nv
