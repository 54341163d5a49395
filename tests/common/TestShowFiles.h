#pragma once
// What a test show is made of: 16-bit WAV files of a known content, and cue records for a plain
// sound cue and a control cue that the tests then adjust field by field.
#include <QString>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <numbers>
#include <vector>

#include "cuelist/CueRecord.h"

namespace nv::test {

inline constexpr int kTestRate = 44100;

// A 16-bit WAV file at 44.1 kHz whose samples `sample(frame)` gives (the same on every channel).
inline void WriteWav(const QString& path, double seconds, int channels,
                     const std::function<std::int16_t(std::uint32_t frame)>& sample) {
    const auto frames = static_cast<std::uint32_t>(seconds * kTestRate);
    const std::uint32_t dataBytes = frames * static_cast<std::uint32_t>(channels) * 2;
    std::ofstream f(path.toStdString(), std::ios::binary);
    auto put16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    f.write("RIFF", 4);
    put32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(static_cast<std::uint16_t>(channels));
    put32(kTestRate);
    put32(kTestRate * static_cast<std::uint32_t>(channels) * 2);
    put16(static_cast<std::uint16_t>(channels * 2));
    put16(16);
    f.write("data", 4);
    put32(dataBytes);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * channels);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(i) * channels + c] = sample(i);
    f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

// A constant level: the level names the cue that plays it.
inline void WriteTone(const QString& path, double seconds, std::int16_t value, int channels = 2) {
    WriteWav(path, seconds, channels, [value](std::uint32_t) { return value; });
}

// A sine of `hz` at `amplitude` (0..1 of full scale): a frequency names the cue.
inline void WriteSine(const QString& path, double seconds, double hz, double amplitude) {
    WriteWav(path, seconds, 2, [=](std::uint32_t i) {
        return static_cast<std::int16_t>(
            std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * hz * i / kTestRate)));
    });
}

// A sound cue at full level with no effects, playing `file` from start to end on device 1.
inline CueRecord SoundCue(const QString& name, const QString& file) {
    CueRecord r;
    r.name = name;
    r.file = file;
    r.kind = QStringLiteral("2");
    r.action = QStringLiteral("0");
    r.loopMode = QStringLiteral("0");
    r.autoAdvance = QStringLiteral("0");
    r.autoPlay = QStringLiteral("0");
    r.device = QStringLiteral("1");
    r.stereo = QStringLiteral("1");
    r.crossFade = QStringLiteral("0");
    r.startLeft = r.startRight = r.endLeft = r.endRight = 100;
    r.reverb1 = -96;
    r.reverb2 = 1000;
    r.stopTime = -1;
    r.timeLineCue = -1;
    return r;
}

// A control cue on line `target` with `action`.
inline CueRecord ControlCue(const QString& name, int target, int action, int mixTime = 0) {
    CueRecord r = SoundCue(name, QString());
    r.file = QString::number(target);
    r.action = QString::number(action);
    r.mixTime = mixTime;
    return r;
}

}  // namespace nv::test
