#pragma once
// 32-bit handles: 4 bits of kind, 12 bits of generation, 16 bits of slot. A handle whose slot was freed
// (or reused) no longer matches, so stale and made-up handles are simply not found.
//
// Threads: Add/Remove on non-real-time threads under the engine's call lock. Find is lock-free and may be
// called from the device callback; what it returns stays valid only while the object is kept alive by the
// rules of Engine (objects reachable by a device are freed only after the device let go of them).
#include <atomic>
#include <memory>
#include <vector>

#include "audio/engine/Object.h"

namespace audio {

class HandleTable {
  public:
    static constexpr DWORD kSlots = 1u << 16;

    HandleTable();
    // Returns 0 when the table is full.
    DWORD Add(Object* object);
    void Remove(DWORD handle);
    Object* Find(DWORD handle) const;
    Object* Find(DWORD handle, Kind kind) const;
    template <typename T>
    T* FindAs(DWORD handle, Kind kind) const {
        return static_cast<T*>(Find(handle, kind));
    }
    std::size_t Count() const { return kSlots - 1 - free_.size(); }
    // Every live handle, for tear-down.
    std::vector<DWORD> All() const;

  private:
    struct Slot {
        std::atomic<DWORD> handle{0};
        std::atomic<Object*> object{nullptr};
        DWORD generation = 0;
    };
    std::unique_ptr<Slot[]> slots_;
    std::vector<DWORD> free_;  // used as a queue: slots are reused as late as possible
    std::size_t freeHead_ = 0;
};

}  // namespace audio
