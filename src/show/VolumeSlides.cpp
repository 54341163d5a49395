#include "show/VolumeSlides.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "audio/engine/Audio.h"

namespace nv {
namespace {

// A slide this long holds the level where it is: a frozen fade.
constexpr audio::DWORD kFreezeMs = 2147483646;
// The engine's floor for logarithmic slides: silence counts as -100 dB while sliding.
constexpr double kLogFloor = 1e-5;

float Level(audio::DWORD channel, bool& ok) {
    float v = 0;
    ok = audio::ChannelGetAttribute(channel, audio::ATTRIB_VOL, &v) != 0;
    return v;
}

// How far (0..1) a slide from `from` to `to` has come when it reads `now`.
double Progress(double from, double to, double now, bool logarithmic) {
    if (logarithmic) {
        from = std::log(std::max(from, kLogFloor));
        to = std::log(std::max(to, kLogFloor));
        now = std::log(std::max(now, kLogFloor));
    }
    if (std::fabs(to - from) < 1e-9) return 0;
    return std::clamp((now - from) / (to - from), 0.0, 1.0);
}

}  // namespace

void VolumeSlides::Note(audio::DWORD channel, const Noted& n) {
    // Channels that are gone are forgotten here, so the book stays as small as the show.
    for (auto it = noted_.begin(); it != noted_.end();) {
        float v = 0;
        it = audio::ChannelGetAttribute(it->first, audio::ATTRIB_VOL, &v) ? std::next(it) : noted_.erase(it);
    }
    noted_[channel] = n;
}

bool VolumeSlides::Slide(audio::DWORD channel, float target, audio::DWORD ms, bool logarithmic) {
    bool ok = false;
    Noted n;
    n.from = Level(channel, ok);
    n.target = target;
    n.ms = ms;
    n.logarithmic = logarithmic;
    const audio::DWORD attribute = logarithmic ? (audio::SLIDE_LOG | audio::ATTRIB_VOL) : audio::ATTRIB_VOL;
    if (!audio::ChannelSlideAttribute(channel, attribute, target, ms)) return false;
    Note(channel, n);
    return true;
}

bool VolumeSlides::SlideTwoStage(audio::DWORD channel, float firstTarget, audio::DWORD firstMs,
                                 audio::DWORD secondMs) {
    bool ok = false;
    Noted n;
    n.from = Level(channel, ok);
    n.target = firstTarget;
    n.ms = firstMs;
    n.twoStage = true;
    n.secondMs = secondMs;
    if (!audio::ChannelSlideAttribute(channel, audio::ATTRIB_VOL, firstTarget, firstMs)) return false;
    Note(channel, n);
    return true;
}

bool VolumeSlides::Freeze(audio::DWORD channel) {
    if (!audio::ChannelIsSliding(channel, audio::ATTRIB_VOL)) return false;
    bool ok = false;
    const float now = Level(channel, ok);
    audio::ChannelSlideAttribute(channel, audio::SLIDE_LOG | audio::ATTRIB_VOL, 0, kFreezeMs);
    auto it = noted_.find(channel);
    if (it == noted_.end()) {
        // Not one of ours: held, and on Resume it stays at the level it reached.
        Noted n;
        n.from = n.target = now;
        n.known = false;
        it = noted_.emplace(channel, n).first;
    }
    it->second.frozen = true;
    it->second.frozenAt = now;
    return true;
}

bool VolumeSlides::Frozen(audio::DWORD channel) const {
    const auto it = noted_.find(channel);
    return it != noted_.end() && it->second.frozen;
}

VolumeSlides::Rest VolumeSlides::RestOf(const Noted& n) {
    const double now = n.frozenAt;
    if (n.twoStage && now <= n.target) {
        // The first stage has landed: the second one, logarithmic to silence, was running.
        const double x = Progress(n.target, 0, now, true);
        return {0.0f, std::llround((1 - x) * n.secondMs), true, true};
    }
    const double x = Progress(n.from, std::max(n.target, 0.0f), now, n.logarithmic);
    return {n.target, std::llround((1 - x) * n.ms), n.logarithmic, false};
}

long long VolumeSlides::FrozenMsLeft(audio::DWORD channel) const {
    const auto it = noted_.find(channel);
    if (it == noted_.end() || !it->second.frozen) return -1;
    return RestOf(it->second).ms;
}

bool VolumeSlides::Resume(audio::DWORD channel) {
    const auto it = noted_.find(channel);
    if (it == noted_.end() || !it->second.frozen) return false;
    Noted& n = it->second;
    if (!n.known) {
        // Nothing is known of where it was going: the level stays, and nothing lands that a sync waits for.
        n.frozen = false;
        return audio::ChannelSetAttribute(channel, audio::ATTRIB_VOL, n.frozenAt) != 0;
    }
    const Rest rest = RestOf(n);
    const auto ms = static_cast<audio::DWORD>(std::max(0LL, rest.ms));
    const audio::DWORD attribute =
        rest.logarithmic ? (audio::SLIDE_LOG | audio::ATTRIB_VOL) : audio::ATTRIB_VOL;
    // The rest of the slide starts from the held level; a later Pause holds this one.
    Noted next = n;
    next.from = n.frozenAt;
    next.ms = ms;
    next.frozen = false;
    if (rest.secondStage) {
        next.twoStage = false;
        next.target = 0;
        next.logarithmic = true;
    }
    n = next;
    return audio::ChannelSlideAttribute(channel, attribute, rest.target, ms) != 0;
}

bool VolumeSlides::Carry(audio::DWORD from, float level, audio::DWORD to, bool& fadesOut) {
    fadesOut = false;
    const auto it = noted_.find(from);
    if (it == noted_.end() || !it->second.known) return false;
    Noted n = it->second;
    noted_.erase(it);
    if (n.frozen) {
        fadesOut = RestOf(n).target <= 0;
        audio::ChannelSlideAttribute(to, audio::SLIDE_LOG | audio::ATTRIB_VOL, 0, kFreezeMs);
        Note(to, n);
        return true;
    }
    n.frozenAt = level;
    Rest rest = RestOf(n);
    if (n.twoStage && !rest.secondStage) {
        // The second stage is started by the first one's channel: here both go as one.
        rest = {0.0f, rest.ms + n.secondMs, true, true};
    }
    fadesOut = rest.target <= 0;
    return Slide(to, rest.target, static_cast<audio::DWORD>(std::max(0LL, rest.ms)), rest.logarithmic);
}

}  // namespace nv
