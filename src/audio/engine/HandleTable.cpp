/*
 * Maps handles to objects through a fixed array of 65536 slots. Slot 0 is never handed out, so
 * handle 0 and any handle on slot 0 are never found. Freed slots join the back of free_, which is
 * read from freeHead_.
 */
#include "audio/engine/HandleTable.h"

namespace audio {

HandleTable::HandleTable() : slots_(std::make_unique<Slot[]>(kSlots)) {
    free_.reserve(kSlots);
    for (DWORD i = 1; i < kSlots; ++i)
        free_.push_back(i);
}

DWORD HandleTable::Add(Object* object) {
    if (freeHead_ >= free_.size()) {
        // Compact the consumed front of the queue before giving up.
        free_.erase(free_.begin(), free_.begin() + freeHead_);
        freeHead_ = 0;
        if (free_.empty()) return 0;
    }
    const DWORD slot = free_[freeHead_++];
    Slot& s = slots_[slot];
    // The generation runs 1 to 4095 and then wraps to 1 (4095 % 0xFFF + 1), never 0, so each reuse
    // of a slot makes a new handle.
    s.generation = (s.generation % 0xFFF) + 1;
    const DWORD handle = (static_cast<DWORD>(object->kind) << 28) | (s.generation << 16) | slot;
    object->handle = handle;
    s.object.store(object, std::memory_order_release);
    s.handle.store(handle, std::memory_order_release);
    return handle;
}

void HandleTable::Remove(DWORD handle) {
    const DWORD slot = handle & 0xFFFF;
    if (slot == 0) return;
    Slot& s = slots_[slot];
    // A handle whose generation or kind no longer matches is ignored, so removing twice does
    // nothing.
    if (s.handle.load() != handle) return;
    s.handle.store(0, std::memory_order_release);
    s.object.store(nullptr, std::memory_order_release);
    // Once over half of free_ (and more than 1024 entries) is consumed, the front is erased, so
    // the queue does not keep growing.
    if (freeHead_ > free_.size() / 2 && freeHead_ > 1024) {
        free_.erase(free_.begin(), free_.begin() + freeHead_);
        freeHead_ = 0;
    }
    free_.push_back(slot);
}

Object* HandleTable::Find(DWORD handle) const {
    const DWORD slot = handle & 0xFFFF;
    if (handle == 0 || slot == 0) return nullptr;
    const Slot& s = slots_[slot];
    Object* o = s.object.load(std::memory_order_acquire);
    if (s.handle.load(std::memory_order_acquire) != handle) return nullptr;
    return o;
}

Object* HandleTable::Find(DWORD handle, Kind kind) const {
    Object* o = Find(handle);
    return (o && o->kind == kind) ? o : nullptr;
}

std::vector<DWORD> HandleTable::All() const {
    std::vector<DWORD> out;
    for (DWORD i = 1; i < kSlots; ++i)
        if (const DWORD h = slots_[i].handle.load()) out.push_back(h);
    return out;
}

}  // namespace audio
