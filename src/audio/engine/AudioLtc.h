#pragma once
// Linear time code as a stream (LtcGenerator.h): made on the calling thread's current device like
// any file stream, and played, routed, faded and stopped like one.
#include "audio/engine/Types.h"

namespace audio {

// `text` is a cue's file text "LTC hh:mm:ss:ff [rate]". 0 with ERROR_FILEOPEN when the text is
// no such time, ERROR_INIT without a device. SAMPLE_MONO and the decode and free flags are kept.
HSTREAM LTC_StreamCreate(const char* text, DWORD flags);

}  // namespace audio
