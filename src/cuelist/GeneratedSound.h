#pragma once
// Sounds a cue makes rather than reads from a file: the file text "LTC hh:mm:ss:ff [rate]" is
// linear time code from that time on (the engine's LtcGenerator). Such a text names no file, so the
// checks for missing sound files pass it by.
//
// Threads: any; pure.
#include <QString>

namespace nv {

bool IsGeneratedSoundText(const QString& file);

}  // namespace nv
