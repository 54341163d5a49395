#pragma once
// Reads a Standard MIDI File far enough to know it is one and how long it plays (following its tempo
// changes), and converts between seconds and ticks.
#include <cstdint>
#include <string>
#include <vector>

namespace audio {

class MidiFile {
  public:
    // False when the file cannot be read or is not a Standard MIDI File.
    bool Load(const std::string& path, bool& unreadable);
    double DurationSeconds() const { return SecondsAt(lastTick_); }
    double SecondsAt(std::int64_t tick) const;
    std::int64_t TickAt(double seconds) const;

  private:
    struct TempoChange {
        std::int64_t tick;
        double secondsPerTick;
    };
    bool ParseTrack(const std::uint8_t* p, std::size_t size);

    int division_ = 480;
    double smpteSecondsPerTick_ = 0;  // non-zero for SMPTE time division
    std::int64_t lastTick_ = 0;
    std::vector<TempoChange> tempos_;  // sorted by tick
};

}  // namespace audio
