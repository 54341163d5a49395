#pragma once
// Counts the engine's objects in use, for tests that check a show leaves nothing behind.
//
// Threads: the thread that drives the engine (the tests' main thread).
#include <cstddef>
#include <string>

#include "audio/engine/Engine.h"
#include "audio/engine/Object.h"
#include "audio/engine/Sync.h"

namespace nv::test {

// Handles of the engine's objects in use: every handle but the syncs each device keeps spare (not
// yet set on any channel), whose number rises and falls as the mix uses and refills them. `kinds`
// collects the kind of every counted object, to say what was left.
inline std::size_t LiveHandles(std::string* kinds = nullptr) {
    audio::HandleTable& table = audio::CurrentEngine().Handles();
    std::size_t live = 0;
    for (audio::DWORD h : table.All()) {
        audio::Object* o = table.Find(h);
        if (!o) continue;
        if (o->kind == audio::Kind::Sync) {
            const auto* s = static_cast<const audio::Sync*>(o);
            if (!s->channel && !s->channelHandle && !s->proc) continue;
        }
        ++live;
        if (kinds) *kinds += " " + std::to_string(static_cast<int>(o->kind));
    }
    return live;
}

}  // namespace nv::test
