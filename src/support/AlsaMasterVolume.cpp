/*
 * Drives one ALSA simple mixer control as a system volume backend: Open attaches to the card's
 * mixer, loads its elements and keeps the named control at index 0, and each later read or write
 * first calls Refresh to take in outside changes. Volume and mute are read per playback channel
 * and reduced to one value, while writes go to every channel. Positions map to the control's dB
 * values either linearly or through a cube-root curve, falling back to raw steps when the control
 * has no usable dB scale. Failures set detail_ through Fail, and losing the mixer clears
 * connected_, after which the four reads and writes all fail.
 */
#include "support/AlsaMasterVolume.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nv {

namespace {

// Up to this dB span (in 1/100 dB) a control is shown linearly in dB; beyond it the cubic curve
// keeps the useful part of the travel from being squeezed into the top few percent.
constexpr long kMaxLinearDbSpan = 24 * 100;

// Rounds up when moving up, down when moving down, and to nearest otherwise: 12.3 gives 13, 12 and
// 12 respectively.
long RoundTowards(double value, int direction) {
    if (direction > 0) return static_cast<long>(std::ceil(value));
    if (direction < 0) return static_cast<long>(std::floor(value));
    return std::lround(value);
}

// Lists each channel id up to SND_MIXER_SCHN_LAST that the control plays on; Open refuses a
// control for which this list is empty.
std::vector<snd_mixer_selem_channel_id_t> PlaybackChannels(snd_mixer_elem_t* element) {
    std::vector<snd_mixer_selem_channel_id_t> channels;
    for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
        const auto channel = static_cast<snd_mixer_selem_channel_id_t>(c);
        if (snd_mixer_selem_has_playback_channel(element, channel)) channels.push_back(channel);
    }
    return channels;
}

}  // namespace

AlsaMasterVolume::~AlsaMasterVolume() {
    if (mixer_) snd_mixer_close(mixer_);
}

std::unique_ptr<AlsaMasterVolume> AlsaMasterVolume::Open(const QString& card, const QString& control,
                                                         SystemVolumeOpenError* error) {
    // Plain new, as the constructor is private; on each failure return below, this pointer's
    // destruction runs the destructor, which closes a mixer that was opened.
    std::unique_ptr<AlsaMasterVolume> alsa(new AlsaMasterVolume());
    const QByteArray cardName = card.toLocal8Bit();
    int code = snd_mixer_open(&alsa->mixer_, 0);
    if (code >= 0) code = snd_mixer_attach(alsa->mixer_, cardName.constData());
    if (code >= 0) code = snd_mixer_selem_register(alsa->mixer_, nullptr, nullptr);
    if (code >= 0) code = snd_mixer_load(alsa->mixer_);
    // One check covers all four steps, since each later step runs only while the code is still
    // non-negative.
    if (code < 0) {
        alsa->Fail(QStringLiteral("cannot open the mixer of card %1").arg(card), code);
        *error = {SystemVolumeFailure::NoSoundSystem, alsa->detail_};
        return nullptr;
    }

    snd_mixer_selem_id_t* id = nullptr;
    // The id lives on the stack and is used only inside Open.
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    const QByteArray controlName = control.toLocal8Bit();
    snd_mixer_selem_id_set_name(id, controlName.constData());
    alsa->element_ = snd_mixer_find_selem(alsa->mixer_, id);
    if (!alsa->element_) {
        *error = {SystemVolumeFailure::NoDefaultOutput,
                  QStringLiteral("ALSA: card %1 has no control %2").arg(card, control)};
        return nullptr;
    }
    if (!snd_mixer_selem_has_playback_volume(alsa->element_) || PlaybackChannels(alsa->element_).empty()) {
        *error = {SystemVolumeFailure::NoVolumeControl,
                  QStringLiteral("ALSA: control %1 of card %2 has no playback volume").arg(control, card)};
        return nullptr;
    }
    alsa->connected_ = true;
    return alsa;
}

// Always returns false so callers can return it directly; a code of 0 adds no system text.
bool AlsaMasterVolume::Fail(const QString& what, int code) {
    detail_ = QStringLiteral("ALSA: ") + what;
    if (code < 0)
        detail_ += QStringLiteral(" (") + QString::fromLocal8Bit(snd_strerror(code)) + QLatin1Char(')');
    return false;
}

bool AlsaMasterVolume::Refresh() {
    if (!connected_) return false;
    const int code = snd_mixer_handle_events(mixer_);
    if (code < 0) {
        // connected_ is set true only in Open, so a lost mixer stays lost for this object.
        connected_ = false;
        return Fail(QStringLiteral("mixer lost"), code);
    }
    return true;
}

std::optional<double> AlsaMasterVolume::ChannelPosition(int c) const {
    const auto channel = static_cast<snd_mixer_selem_channel_id_t>(c);
    long min = 0, max = 0, value = 0;
    // The dB path needs a dB range with min below max and this channel's dB value; otherwise the
    // raw steps are mapped linearly.
    if (snd_mixer_selem_get_playback_dB_range(element_, &min, &max) < 0 || min >= max ||
        snd_mixer_selem_get_playback_dB(element_, channel, &value) < 0) {
        if (snd_mixer_selem_get_playback_volume_range(element_, &min, &max) < 0 || min >= max ||
            snd_mixer_selem_get_playback_volume(element_, channel, &value) < 0)
            return std::nullopt;
        return static_cast<double>(value - min) / static_cast<double>(max - min);
    }
    // Up to 24 dB of span the position is linear in dB: over -24..0 dB, -12 dB gives 0.5.
    if (max - min <= kMaxLinearDbSpan)
        return static_cast<double>(value - min) / static_cast<double>(max - min);
    // Values are in 1/100 dB, so this is 10^(dB/60), the cube root of the amplitude ratio: -60 dB
    // gives 0.1.
    double position = std::pow(10.0, static_cast<double>(value - max) / 6000.0);
    // A floor that is a real level rather than mute is stretched to 0: with a -90 dB floor, bottom
    // is about 0.032 and -60 dB becomes about 0.071.
    if (min != SND_CTL_TLV_DB_GAIN_MUTE) {
        const double bottom = std::pow(10.0, static_cast<double>(min - max) / 6000.0);
        position = (position - bottom) / (1.0 - bottom);
    }
    return position;
}

bool AlsaMasterVolume::SetChannelPosition(int c, double position) {
    const auto channel = static_cast<snd_mixer_selem_channel_id_t>(c);
    // Round towards the move so that a small step up or down is never lost to the control's grain.
    const std::optional<double> current = ChannelPosition(c);
    // When the current position cannot be read, the move counts as upward.
    const int direction = current && position < *current ? -1 : 1;
    long min = 0, max = 0;
    int code = 0;
    if (snd_mixer_selem_get_playback_dB_range(element_, &min, &max) < 0 || min >= max) {
        code = snd_mixer_selem_get_playback_volume_range(element_, &min, &max);
        if (code >= 0)
            code = snd_mixer_selem_set_playback_volume(
                element_, channel, RoundTowards(position * static_cast<double>(max - min), 0) + min);
    } else if (max - min <= kMaxLinearDbSpan) {
        code = snd_mixer_selem_set_playback_dB(
            element_, channel, RoundTowards(position * static_cast<double>(max - min), direction) + min,
            direction);
    } else {
        // Inverse of ChannelPosition's curve: 0.5 over a mute floor gives 6000·log10(0.5) ≈ -1806,
        // that is -18.06 dB below max.
        if (min != SND_CTL_TLV_DB_GAIN_MUTE) {
            const double bottom = std::pow(10.0, static_cast<double>(min - max) / 6000.0);
            position = position * (1.0 - bottom) + bottom;
        }
        // With positions in 0..1 as SetVolume passes them, 0 arrives here only over a mute floor
        // and asks for mute; std::max keeps the result at or above min.
        const long dB = position <= 0.0 ? SND_CTL_TLV_DB_GAIN_MUTE
                                        : RoundTowards(6000.0 * std::log10(position), direction) + max;
        code = snd_mixer_selem_set_playback_dB(element_, channel, std::max(dB, min), direction);
    }
    if (code < 0) return Fail(QStringLiteral("volume not accepted"), code);
    return true;
}

std::optional<double> AlsaMasterVolume::Volume(SystemVolumeClock::time_point) {
    if (!Refresh()) return std::nullopt;
    std::optional<double> loudest;
    for (const auto channel : PlaybackChannels(element_)) {
        const std::optional<double> position = ChannelPosition(channel);
        if (!position) {
            Fail(QStringLiteral("volume unreadable"), 0);
            return std::nullopt;
        }
        // The loudest channel stands for the control, so an unbalanced pair reads as its higher
        // side.
        loudest = std::max(loudest.value_or(0.0), *position);
    }
    // With no channels the result is 0.
    return std::clamp(loudest.value_or(0.0), 0.0, 1.0);
}

bool AlsaMasterVolume::SetVolume(double position, SystemVolumeClock::time_point) {
    if (!Refresh()) return false;
    position = std::clamp(position, 0.0, 1.0);
    // Every channel gets the same position, which evens out any balance; the loop stops at the
    // first refusal, leaving earlier channels already changed.
    for (const auto channel : PlaybackChannels(element_))
        if (!SetChannelPosition(channel, position)) return false;
    return true;
}

std::optional<bool> AlsaMasterVolume::Muted(SystemVolumeClock::time_point) {
    if (!Refresh()) return std::nullopt;
    // Without a switch the control cannot be muted, so it never is.
    if (!snd_mixer_selem_has_playback_switch(element_)) return false;
    for (const auto channel : PlaybackChannels(element_)) {
        int on = 0;
        const int code = snd_mixer_selem_get_playback_switch(element_, channel, &on);
        if (code < 0) {
            Fail(QStringLiteral("switch unreadable"), code);
            return std::nullopt;
        }
        // One channel with its switch on makes the control count as unmuted; only all switches off
        // read as muted.
        if (on) return false;
    }
    return true;
}

bool AlsaMasterVolume::SetMuted(bool muted, SystemVolumeClock::time_point) {
    if (!Refresh()) return false;
    if (!snd_mixer_selem_has_playback_switch(element_)) {
        // Unmuting a control without a switch succeeds, since it can never be muted; muting it
        // fails.
        if (!muted) return true;
        return Fail(QStringLiteral("the control has no mute switch"), 0);
    }
    const int code = snd_mixer_selem_set_playback_switch_all(element_, muted ? 0 : 1);
    if (code < 0) return Fail(QStringLiteral("switch not accepted"), code);
    return true;
}

}  // namespace nv
