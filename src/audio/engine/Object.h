#pragma once
// Everything a handle can name: streams, syncs, DSPs and effects.
#include "audio/engine/Types.h"

namespace audio {

enum class Kind : DWORD { Stream = 1, Sync = 2, Dsp = 3, Fx = 4, Internal = 15 };

class Object {
  public:
    explicit Object(Kind kind) : kind(kind) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Kind kind;
    DWORD handle = 0;
};

}  // namespace audio
