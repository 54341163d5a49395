#pragma once
// Everything a handle can name: streams, syncs, DSPs and effects; and the internal blocks that travel to a
// device's mix and back (matrices, caches).
//
// Lifetime (see README.md, "Who frees what"): an object is deleted on the caller side only, and only when
// no command naming it is still waiting in a device's queue (`inFlight` is 0) and no mix can reach it.
#include <atomic>

#include "audio/engine/Types.h"

namespace audio {

enum class Kind : DWORD { Stream = 1, Sync = 2, Dsp = 3, Fx = 4, Internal = 15 };

class Object {
  public:
    explicit Object(Kind kind) : kind(kind) { alive.fetch_add(1, std::memory_order_relaxed); }
    virtual ~Object() { alive.fetch_sub(1, std::memory_order_relaxed); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Kind kind;
    DWORD handle = 0;

    // Commands naming this object (as their channel or their payload) that a mix has not finished
    // applying. Raised by the caller when it queues the command, lowered by the mix after applying it.
    std::atomic<int> inFlight{0};
    // Set once by whichever side hands the object over for release; a second hand-over is ignored, so
    // nothing is ever released twice.
    std::atomic<bool> releaseQueued{false};
    // The caller side has decided to delete the object and waits for its queued commands to drain.
    std::atomic<bool> retired{false};
    // Link in a ReleaseList (owned by the list while the object is on it).
    Object* nextReleased = nullptr;

    // Objects alive in this process, for leak checks.
    static inline std::atomic<long> alive{0};
};

}  // namespace audio
