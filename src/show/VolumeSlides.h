#pragma once
// The volume slides the show starts on cue channels, noted so that a fade held by Pause can be
// finished later: from the level where it stood, towards the level it was heading for, in its own
// curve, over the time it had left. The time left follows from how far the level had come, so it
// holds whether the sound was paused or kept playing while the fade stood still, whatever the
// cue's tempo, and for fade-ins, level changes and fade-outs alike.
//
// A held slide keeps the syncs that wait for its end (fade end, level-change end, the second stage
// of a two-stage fade): finishing it lets them fire as they would have, so Resume adds none.
//
// Threads: main thread only.
#include <map>

#include "audio/engine/Types.h"

namespace nv {

class VolumeSlides {
  public:
    // Slides the channel's volume to `target` over `ms` (-1: to silence, then the channel ends).
    bool Slide(audio::DWORD channel, float target, audio::DWORD ms, bool logarithmic);
    // The first stage of a two-stage fade: linear to `firstTarget` over `firstMs`. The second stage,
    // logarithmic to silence over `secondMs`, is started inside the mix when the first one lands.
    bool SlideTwoStage(audio::DWORD channel, float firstTarget, audio::DWORD firstMs, audio::DWORD secondMs);

    // Holds the channel's running volume slide at the level it has reached. False when none runs.
    bool Freeze(audio::DWORD channel);
    bool Frozen(audio::DWORD channel) const;
    // Milliseconds the held slide of the channel had left; -1 when none is held.
    long long FrozenMsLeft(audio::DWORD channel) const;
    // Finishes the held slide from where it stands. False when the channel has none.
    bool Resume(audio::DWORD channel);

    // A channel that ended while its volume slid, at `level`, hands the slide on to the one that
    // follows it (a playlist's next entry, which starts at that level): the same target, curve and
    // time left, held if it was held. False when nothing of ours was sliding `from`. `fadesOut`
    // tells whether the slide goes to silence.
    bool Carry(audio::DWORD from, float level, audio::DWORD to, bool& fadesOut);

  private:
    struct Noted {
        float from = 0;
        float target = 0;  // the first stage's target for a two-stage fade
        audio::DWORD ms = 0;
        bool logarithmic = false;
        bool twoStage = false;
        audio::DWORD secondMs = 0;
        bool frozen = false;
        float frozenAt = 0;
        bool known = true;  // started through here (not some other slide found running)
    };
    // What is left of a held slide: its target, time and curve.
    struct Rest {
        float target;
        long long ms;
        bool logarithmic;
        bool secondStage;
    };
    static Rest RestOf(const Noted& n);
    void Note(audio::DWORD channel, const Noted& n);

    std::map<audio::DWORD, Noted> noted_;
};

}  // namespace nv
