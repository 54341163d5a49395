#pragma once
// What a late-mixing device's render produced for the main thread and the caller side, held until the
// sound server has played the frame it belongs to: sync events, channels let go of, and the values of a
// channel where it left the mix (stopped, paused, ended). A change that mixes a span again takes back what the span had made
// for the channels it changes, and the new mix makes it anew.
//
// Threads: the device's mixing thread only. Fixed capacity; never allocates.
#include <array>
#include <cstdint>

#include "audio/engine/Channel.h"
#include "audio/engine/Event.h"

namespace audio {

class Track;

struct LateItem {
    enum Kind : std::uint8_t { Sync, Release, Left };
    Kind kind = Sync;
    bool gain = false;  // made while gains were applied (a slide landing): redone when gains are
    std::int64_t frame = 0;
    std::uint64_t order = 0;
    Track* track = nullptr;      // the track whose render made it, if any
    Event event;                 // Sync
    Object* object = nullptr;    // Release
    Channel* channel = nullptr;  // Left
    Channel::LeftMix left;       // Left
};

class LateOutbox {
  public:
    static constexpr int kCapacity = 2048;

    // Keeps the item in frame order (equal frames in the order added); false when full.
    bool Add(LateItem item) {
        if (count_ >= kCapacity) return false;
        item.order = next_++;
        int i = count_;
        while (i > 0 && items_[static_cast<std::size_t>(i - 1)].frame > item.frame) {
            items_[static_cast<std::size_t>(i)] = items_[static_cast<std::size_t>(i - 1)];
            --i;
        }
        items_[static_cast<std::size_t>(i)] = item;
        ++count_;
        return true;
    }

    // Takes out the items of `track` whose frame is after `frame` (made while gains were applied only,
    // when `gainOnly`), calling `undo` for each, in order.
    template <typename F>
    void Cancel(const Track* track, std::int64_t frame, bool gainOnly, F&& undo) {
        int kept = 0;
        for (int i = 0; i < count_; ++i) {
            LateItem& it = items_[static_cast<std::size_t>(i)];
            if (it.track == track && it.frame > frame && (!gainOnly || it.gain)) {
                undo(it);
                continue;
            }
            if (kept != i) items_[static_cast<std::size_t>(kept)] = it;
            ++kept;
        }
        count_ = kept;
    }

    // Hands over, in order, every item whose frame has been reached.
    template <typename F>
    void TakeUntil(std::int64_t frame, F&& deliver) {
        int n = 0;
        while (n < count_ && items_[static_cast<std::size_t>(n)].frame <= frame)
            deliver(items_[static_cast<std::size_t>(n++)]);
        if (n == 0) return;
        for (int i = n; i < count_; ++i)
            items_[static_cast<std::size_t>(i - n)] = items_[static_cast<std::size_t>(i)];
        count_ -= n;
    }

    template <typename F>
    void ForEach(F&& f) {
        for (int i = 0; i < count_; ++i)
            f(items_[static_cast<std::size_t>(i)]);
    }

    int Count() const { return count_; }

  private:
    std::array<LateItem, kCapacity> items_{};
    int count_ = 0;
    std::uint64_t next_ = 0;
};

}  // namespace audio
