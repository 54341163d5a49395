#pragma once
// A decoding stream of a sound file, by the decoder its extension calls for: ".wma", ".m4a" (MP4,
// then AAC, then ALAC), ".mid", ".flac", ".ac3", and the general file decoder for the rest. MIDI
// files take `midiFlags`, every other file `flags`.
//
// Threads: any thread that may call the engine.
#include <QString>

#include "audio/engine/Audio.h"

namespace nv {

audio::HSTREAM CreateFileStream(const QString& path, audio::DWORD flags, audio::DWORD midiFlags);

}  // namespace nv
