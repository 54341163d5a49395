#pragma once
// A sync set on a channel: end, position, slide end or free; optionally mix-time and/or one-time.
#include <cstdint>

#include "audio/engine/Object.h"

namespace audio {

class Channel;

class Sync : public Object {
  public:
    Sync() : Object(Kind::Sync) {}
    DWORD type = 0;  // SYNC_POS, SYNC_END, SYNC_SLIDE, SYNC_FREE
    bool mixtime = false;
    bool onetime = false;
    std::int64_t frame = 0;  // SYNC_POS: position in frames of the channel
    SyncProc* proc = nullptr;
    void* user = nullptr;
    Channel* channel = nullptr;
    DWORD channelHandle = 0;
    Sync* next = nullptr;    // render side list
    bool linked = false;     // render side: in the channel's list
    std::uint32_t pass = 0;  // render side: the channel's sync pass during which it was linked
};

}  // namespace audio
