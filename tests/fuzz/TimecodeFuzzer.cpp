// libFuzzer target for what reaches the time code side from outside. The first byte chooses the
// reader, the rest is its input:
//   0  bytes heard on the MIDI input as quarter frames and full frames: every reading is a frame
//      count within one day at a known rate;
//   1  samples heard on the LTC input (16-bit, in blocks cut by the second byte): every reading is
//      a frame within a day and its time lies within the block that completed it;
//   2  a sACN datagram: a packet read has a universe 1..63999, a priority 0..200 and at most 512
//      slots;
//   3  texts of cues: time code triggers in names, MTC cue texts.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dmx/SacnPackets.h"
#include "timecode/LtcReader.h"
#include "timecode/MtcOutput.h"
#include "timecode/MtcReader.h"
#include "timecode/TimecodeTriggers.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckReading(const nv::TimecodeSync& s) {
    Check(s.frames >= 0 && s.frames <= static_cast<double>(nv::FramesPerDay(s.rate)) + 2);
}

void Mtc(const std::uint8_t* data, std::size_t size) {
    nv::MtcReader reader;
    for (std::size_t i = 0; i < size;) {
        if (data[i] == 0xF0) {
            std::size_t end = i + 1;
            while (end < size && data[end] != 0xF7)
                ++end;
            const std::size_t n = end < size ? end - i + 1 : size - i;
            if (auto s = reader.FullFrame(data + i, n, 0)) CheckReading(*s);
            i += n;
        } else {
            if (auto s = reader.QuarterFrame(data[i], static_cast<std::int64_t>(i))) CheckReading(*s);
            ++i;
        }
    }
}

void Ltc(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    const std::size_t block = 16 + data[0];
    ++data;
    --size;
    std::vector<float> samples(size / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8)) / 32768.0f;
    nv::LtcReader reader(8000, nv::TimecodeRate::Fps25);
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const std::size_t n = std::min(block, samples.size() - at);
        const std::int64_t first = static_cast<std::int64_t>(at) * 125000;  // 8 kHz in ns
        reader.Feed(samples.data() + at, n, first, [&](const nv::TimecodeSync& s) {
            CheckReading(s);
            Check(s.atNs <= first + static_cast<std::int64_t>(n + 1) * 125000);
        });
    }
}

void Sacn(const std::uint8_t* data, std::size_t size) {
    const auto f = nv::ReadSacnData(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    if (!f) return;
    Check(f->universe >= 1 && f->universe <= 63999);
    Check(f->priority >= 0 && f->priority <= 200);
    Check(f->levels.size() <= 512);
}

void Texts(const QString& text) {
    QString problem;
    if (auto t = nv::ParseTimecodeTrigger(text, nv::TimecodeRate::Fps25, &problem)) {
        Check(problem.isEmpty());
        Check(nv::ValidTimecode(t->tc, t->rate));
        Check(t->seconds >= 0 && t->seconds < 86401);
    }
    const nv::MtcCueParse r = nv::ParseMtcCueText(text, nv::TimecodeRate::Fps30);
    if (r.ok && r.cue.hasTime) Check(nv::ValidTimecode(r.cue.tc, r.cue.rate));
    if (!r.ok) Check(!r.problem.isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t which = data[0] % 4;
    ++data;
    --size;
    switch (which) {
        case 0: Mtc(data, size); break;
        case 1: Ltc(data, size); break;
        case 2: Sacn(data, size); break;
        default:
            Texts(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size)));
            break;
    }
    return 0;
}
