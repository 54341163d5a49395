/*
 * Renders a MIDI file to float samples by driving a FluidSynth player that keeps time by rendered
 * samples. Open checks the file through MidiFile, finds a soundfont, builds the settings and
 * synth, and starts a player at tick 0. Read pulls synth output in blocks of up to 4096 frames and
 * averages the two synth channels when mono. Seek rebuilds the player at the tick that MidiFile
 * maps the target time to, while the decoder counts its own position in `position_` and stops at
 * `length_`.
 */
#include "audio/engine/MidiDecoder.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "audio/engine/Types.h"

namespace audio {

namespace {
// A null handler for each level turns off FluidSynth's own logging, and call_once does this once
// per process even when decoders open on several threads.
void QuietFluidOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}
}  // namespace

// A set, non-empty environment variable replaces the search entirely: if it names no regular file
// the result is empty, with no fall back to the system paths. `ec` keeps is_regular_file from
// throwing.
std::string MidiDecoder::FindSoundFont() {
    std::error_code ec;
    if (const char* env = std::getenv("NORVANE_SOUNDFONT"); env && *env)
        return std::filesystem::is_regular_file(env, ec) ? std::string(env) : std::string();
    for (const char* p : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                          "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/default.sf2",
                          "/usr/share/sounds/sf3/default-GM.sf3"})
        if (std::filesystem::is_regular_file(p, ec)) return p;
    return {};
}

MidiDecoder::~MidiDecoder() {
    if (player_) delete_fluid_player(player_);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

std::unique_ptr<MidiDecoder> MidiDecoder::Open(const std::string& path, int rate, bool mono, int& error) {
    QuietFluidOnce();
    std::unique_ptr<MidiDecoder> d(new MidiDecoder());
    d->path_ = path;
    d->rate_ = rate;
    d->mono_ = mono;
    bool unreadable = false;
    // Checks run in order, so an unreadable or malformed file reports its own error before a
    // missing soundfont is looked for.
    if (!d->file_.Load(path, unreadable)) {
        error = unreadable ? ERROR_FILEOPEN : ERROR_FORMAT;
        return nullptr;
    }
    const std::string font = FindSoundFont();
    if (font.empty()) {
        error = ERROR_NOTAVAIL;
        return nullptr;
    }
    d->settings_ = new_fluid_settings();
    fluid_settings_setnum(d->settings_, "synth.sample-rate", rate);
    // Sample timing makes the player advance only as Read renders, so playback follows the
    // engine's pulls and not the wall clock.
    fluid_settings_setstr(d->settings_, "player.timing-source", "sample");
    fluid_settings_setint(d->settings_, "synth.lock-memory", 0);
    fluid_settings_setint(d->settings_, "synth.threadsafe-api", 0);
    d->synth_ = new_fluid_synth(d->settings_);
    // Returning here destroys `d`, and its destructor frees whichever of settings and synth were
    // made.
    if (!d->synth_ || fluid_synth_sfload(d->synth_, font.c_str(), 1) == FLUID_FAILED) {
        error = ERROR_NOTAVAIL;
        return nullptr;
    }
    // Example: a 10.0 s file at 48000 Hz gives ceil(11.0 * 48000) = 528000 frames.
    d->length_ = static_cast<std::int64_t>(std::ceil((d->file_.DurationSeconds() + 1.0) * rate));
    if (!d->StartPlayer(0)) {
        error = ERROR_FORMAT;
        return nullptr;
    }
    error = ERROR_OK;
    return d;
}

// The player is replaced, not moved. The system reset silences sounding notes and restores
// controllers, so no note hangs over from the old position. The seek comes after play, with the
// tick narrowed to int.
bool MidiDecoder::StartPlayer(std::int64_t tick) {
    if (player_) {
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        player_ = nullptr;
    }
    fluid_synth_system_reset(synth_);
    player_ = new_fluid_player(synth_);
    if (!player_ || fluid_player_add(player_, path_.c_str()) != FLUID_OK) return false;
    if (fluid_player_play(player_) != FLUID_OK) return false;
    if (tick > 0) fluid_player_seek(player_, static_cast<int>(tick));
    return true;
}

bool MidiDecoder::Seek(std::int64_t frame) {
    // Seeking to `length_` itself is accepted and leaves Read returning 0.
    if (frame < 0 || frame > length_) return false;
    // Example: frame 96000 at 48000 Hz asks MidiFile for the tick at 2.0 s.
    if (!StartPlayer(file_.TickAt(static_cast<double>(frame) / rate_))) return false;
    position_ = frame;
    return true;
}

std::int64_t MidiDecoder::Read(float* out, std::int64_t frames) {
    // Output is clipped at `length_`, whatever the synth could still produce.
    const std::int64_t n = std::min(frames, length_ - position_);
    if (n <= 0) return 0;
    std::int64_t done = 0;
    while (done < n) {
        const int step = static_cast<int>(std::min<std::int64_t>(4096, n - done));
        if (mono_) {
            stereo_.resize(static_cast<std::size_t>(step) * 2);
            // The synth writes left at offset 0 and right at offset 1 with stride 2 into the
            // scratch buffer, and each pair is averaged into one sample.
            fluid_synth_write_float(synth_, step, stereo_.data(), 0, 2, stereo_.data(), 1, 2);
            for (int i = 0; i < step; ++i)
                out[done + i] = 0.5f * (stereo_[2 * i] + stereo_[2 * i + 1]);
        } else {
            // Stereo output is written straight into `out`, interleaved at the same strides.
            float* p = out + done * 2;
            fluid_synth_write_float(synth_, step, p, 0, 2, p, 1, 2);
        }
        done += step;
    }
    position_ += n;
    return n;
}

}  // namespace audio
