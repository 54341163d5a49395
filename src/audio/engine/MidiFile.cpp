/*
 * Reads a Standard MIDI File only far enough to collect its tempo changes and the last event tick
 * over all tracks, then maps between ticks and seconds. Load checks the header and picks the time
 * base. An SMPTE division gives a fixed time per tick. Otherwise ParseTrack walks each MTrk chunk,
 * turns each tempo event into a (tick, seconds per tick) entry and raises `lastTick_`. After all
 * tracks the entries are sorted and a default tempo is added at tick 0 if none starts there.
 * SecondsAt and TickAt walk that piecewise-linear map in opposite directions.
 */
#include "audio/engine/MidiFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace audio {

namespace {
// Big-endian readers, as the file format stores its header fields and chunk lengths.
std::uint32_t Be32(const std::uint8_t* p) {
    return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
}  // namespace

bool MidiFile::Load(const std::string& path, bool& unreadable) {
    unreadable = false;
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        unreadable = true;
        return false;
    }
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(f)),
                                         std::istreambuf_iterator<char>());
    // 14 bytes is "MThd", its 4-byte length and the 6 bytes holding format, track count and
    // division.
    if (data.size() < 14 || std::string(data.begin(), data.begin() + 4) != "MThd") return false;
    const std::uint32_t headerLen = Be32(&data[4]);
    // A header longer than 6 bytes is accepted, and the chunks start after its full length.
    if (headerLen < 6 || 8 + headerLen > data.size()) return false;
    const int tracks = Be16(&data[10]);
    const std::uint16_t division = Be16(&data[12]);
    // With the top bit set, the high byte is a negative frames-per-second count and the low byte
    // is ticks per frame. Example: 0xE728 gives 25 fps and 40 ticks, so 1/1000 s per tick.
    if (division & 0x8000) {
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int perFrame = division & 0xFF;
        if (fps <= 0 || perFrame <= 0) return false;
        smpteSecondsPerTick_ = 1.0 / (fps * perFrame);
    } else {
        if (division == 0) return false;
        division_ = division;
    }
    tempos_.clear();
    lastTick_ = 0;
    std::size_t pos = 8 + headerLen;
    int found = 0;
    // Chunks not named MTrk are skipped by their length. The walk stops after the header's track
    // count or when no whole chunk header remains.
    while (pos + 8 <= data.size() && found < tracks) {
        const std::uint32_t len = Be32(&data[pos + 4]);
        if (pos + 8 + len > data.size()) return false;
        if (std::string(data.begin() + pos, data.begin() + pos + 4) == "MTrk") {
            if (!ParseTrack(&data[pos + 8], len)) return false;
            ++found;
        }
        pos += 8 + len;
    }
    if (found == 0) return false;
    // A stable sort keeps equal-tick tempo events in file order. SecondsAt gives the earlier one a
    // zero span, so the later one applies.
    std::stable_sort(tempos_.begin(), tempos_.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    // 0.5 / division is the standard default of 500000 µs per quarter. With division 480 that is
    // about 0.00104 s per tick.
    if (tempos_.empty() || tempos_.front().tick > 0) tempos_.insert(tempos_.begin(), {0, 0.5 / division_});
    return true;
}

bool MidiFile::ParseTrack(const std::uint8_t* p, std::size_t size) {
    std::size_t i = 0;
    std::int64_t tick = 0;
    std::uint8_t running = 0;
    // Variable-length quantity: 7 bits per byte, with the high bit marking that more follow. A
    // fifth byte or the end of data fails.
    auto readVar = [&](std::uint32_t& v) {
        v = 0;
        for (int k = 0; k < 4; ++k) {
            if (i >= size) return false;
            const std::uint8_t b = p[i++];
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    };
    while (i < size) {
        std::uint32_t delta;
        if (!readVar(delta)) return false;
        tick += delta;
        if (i >= size) return false;
        // A data byte where a status is expected reuses the running status. If no channel status
        // has been seen yet, the track fails.
        std::uint8_t status = p[i];
        if (status & 0x80) {
            ++i;
        } else {
            if (!running) return false;
            status = running;
        }
        if (status == 0xFF) {
            if (i >= size) return false;
            const std::uint8_t type = p[i++];
            std::uint32_t len;
            if (!readVar(len) || i + len > size) return false;
            // The tempo meta event carries 3 bytes of microseconds per quarter. Example: 500000
            // with division 480 gives 500000 / 1e6 / 480 ≈ 0.00104 s per tick.
            if (type == 0x51 && len == 3) {
                const double usPerQuarter = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
                tempos_.push_back({tick, usPerQuarter / 1e6 / division_});
            }
            i += len;
            // End of track stops the walk even if bytes follow it.
            if (type == 0x2F) break;
        } else if (status == 0xF0 || status == 0xF7) {
            std::uint32_t len;
            if (!readVar(len) || i + len > size) return false;
            i += len;
        } else {
            running = status;
            const int kind = status & 0xF0;
            // Program change and channel pressure have one data byte, and other channel messages
            // two. The bytes are skipped unread.
            i += (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        }
        // The maximum over every event of every track, meta events included, so a delay before end
        // of track lengthens the file.
        lastTick_ = std::max(lastTick_, tick);
    }
    return true;
}

// Sums each tempo segment up to `tick`. Example: entries {0, 0.001} and {1000, 0.0005} put tick
// 1500 at 1000 × 0.001 + 500 × 0.0005 = 1.25 s.
double MidiFile::SecondsAt(std::int64_t tick) const {
    if (smpteSecondsPerTick_ > 0) return tick * smpteSecondsPerTick_;
    double seconds = 0;
    for (std::size_t k = 0; k < tempos_.size(); ++k) {
        const std::int64_t from = tempos_[k].tick;
        if (from >= tick) break;
        const std::int64_t to = k + 1 < tempos_.size() ? std::min(tempos_[k + 1].tick, tick) : tick;
        seconds += (to - from) * tempos_[k].secondsPerTick;
    }
    return seconds;
}

// The last segment is unbounded, so times past the final change continue at its tempo, and ticks
// are truncated. Example: with the same map, 1.25 s passes the first 1.0 s span, then gives 1000 +
// 0.25 / 0.0005 = 1500.
std::int64_t MidiFile::TickAt(double seconds) const {
    if (smpteSecondsPerTick_ > 0) return static_cast<std::int64_t>(seconds / smpteSecondsPerTick_);
    double at = 0;
    for (std::size_t k = 0; k < tempos_.size(); ++k) {
        const bool last = k + 1 == tempos_.size();
        const double span =
            last ? 1e300 : (tempos_[k + 1].tick - tempos_[k].tick) * tempos_[k].secondsPerTick;
        if (seconds <= at + span)
            return tempos_[k].tick + static_cast<std::int64_t>((seconds - at) / tempos_[k].secondsPerTick);
        at += span;
    }
    // Reached only with an empty tempo map, which a successful Load never leaves.
    return lastTick_;
}

}  // namespace audio
