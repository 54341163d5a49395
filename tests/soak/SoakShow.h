#pragma once
// The show the offline soak plays: sound cues from a single frame to several seconds, loops and a
// vamp, two playlists (one looping, one with a missing entry), control cues of every kind aimed at
// the sound cues, a delay cue, a time-line cue, cues that advance by themselves, hot keys and an
// auto-play cue. Every cue's target is a line of this list, so random actions always meet cues
// that do something.
#include <QString>
#include <vector>

#include "cuelist/CueRecord.h"

namespace nv::test {

class TempDir;

// Writes the media files into `dir` and returns the cue records (file names relative to `dir`).
std::vector<CueRecord> WriteSoakShow(const TempDir& dir);

}  // namespace nv::test
