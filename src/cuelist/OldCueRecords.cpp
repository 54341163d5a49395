/*
 * Turns the fixed-size cue records of three older show formats into CueRecords. Each record starts
 * from Baseline, which sets the new-cue values from NewRecordDefaults and fixed text, and then the
 * format's branch overwrites the fields that format holds. Pre311 reuses the Pro decoding and adds
 * its extra fields on top. DecodeOldCueFile steps through a file in OldCueRecordSize strides, so
 * each size must match the offsets its branch reads.
 */
#include "cuelist/OldCueRecords.h"

#include <bit>
#include <cstring>

#include "support/Win1252.h"

namespace nv {
namespace {

// Reads a 32-bit integer stored in host byte order. The assert limits builds to little-endian
// hosts, and memcpy reads the value whatever the alignment of the offset.
std::int32_t Int(const unsigned char* b, int offset) {
    static_assert(std::endian::native == std::endian::little);
    std::int32_t v;
    std::memcpy(&v, b + offset, sizeof v);
    return v;
}

// A field is a length byte followed by up to `capacity` characters. A longer length is clamped: a
// length byte of 200 in a 120-character field yields 120 characters.
QString Text(const unsigned char* b, int offset, int capacity) {
    const int length = std::min<int>(b[offset], capacity);
    return FromAnsi(reinterpret_cast<const char*>(b + offset + 1), length);
}

// What no older format held: the values a plain new cue has.
CueRecord Baseline(const NewRecordDefaults& d) {
    CueRecord r;
    r.masterLevel = d.masterLevel;
    r.stereo = QStringLiteral("1");
    r.crossFade = QStringLiteral("0");
    r.videoWidth = r.videoHeight = 100;
    r.textColor = d.textColor;
    r.backColor = d.backColor;
    r.device = d.device;
    r.action = QStringLiteral("0");
    return r;
}

// The fields of the Pro layout, which the 352-byte one starts with.
void DecodePro(const unsigned char* b, CueRecord& r) {
    using namespace CueOffset;
    r.name = Text(b, Name, 120);
    r.file = Text(b, File, 120);
    r.startRight = Int(b, StartRight);
    r.startLeft = Int(b, StartLeft);
    r.endRight = Int(b, EndRight);
    r.endLeft = Int(b, EndLeft);
    r.mixTime = Int(b, MixTime);
    r.loopMode = Text(b, LoopMode, 1);
    r.autoFade = Int(b, AutoFade);
    for (int i = 0; i < 5; ++i)
        r.eq[i] = Int(b, Eq1 + 4 * i);
    r.reverb1 = Int(b, Reverb1);
    r.reverb2 = Int(b, Reverb2);
    r.kind = Text(b, 300, 1);
    r.autoAdvance = Text(b, 302, 1);
    r.autoPlay = Text(b, 304, 1);
}

}  // namespace

int OldCueRecordSize(OldCueFormat format) {
    switch (format) {
        case OldCueFormat::Norvane328:
            return 328;
        case OldCueFormat::Pro308:
            return 308;
        case OldCueFormat::Pre311:
            return 352;
    }
    return 0;
}

CueRecord DecodeOldCueRecord(OldCueFormat format, const unsigned char* b, const NewRecordDefaults& d) {
    CueRecord r = Baseline(d);
    switch (format) {
        case OldCueFormat::Norvane328:
            // The 100-character name takes bytes 0 to 100 (its length byte plus the text), so the
            // file field starts at 101.
            r.name = Text(b, 0, 100);
            r.file = Text(b, 101, 100);
            r.startRight = Int(b, 204);
            r.startLeft = Int(b, 208);
            r.endRight = Int(b, 212);
            r.endLeft = Int(b, 216);
            r.mixTime = Int(b, 220);
            r.loopMode = Text(b, 224, 1);
            r.reverb1 = -20;
            r.autoFade = d.fadeDur;
            r.kind = d.kind;
            r.autoAdvance = d.advance;
            r.autoPlay = QStringLiteral("0");
            break;
        case OldCueFormat::Pro308:
            DecodePro(b, r);
            break;
        case OldCueFormat::Pre311:
            DecodePro(b, r);
            r.textColor = Int(b, CueOffset::TextColor);
            r.backColor = Int(b, CueOffset::BackColor);
            r.powerCommand = Text(b, CueOffset::PowerCommand, 10);
            r.speakers = Int(b, CueOffset::Speakers);
            r.hotKey = Int(b, CueOffset::HotKey);
            r.device = Text(b, CueOffset::Device, 1);
            r.action = Text(b, CueOffset::Action, 1);
            break;
    }
    return r;
}

std::vector<CueRecord> DecodeOldCueFile(OldCueFormat format, const QByteArray& bytes,
                                        const NewRecordDefaults& d) {
    // Only whole records are decoded: 700 bytes of Pro308 (308 bytes each) give two records, and
    // the last 84 bytes are left out.
    const int size = OldCueRecordSize(format);
    std::vector<CueRecord> out;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype at = 0; at + size <= bytes.size(); at += size)
        out.push_back(DecodeOldCueRecord(format, b + at, d));
    return out;
}

}  // namespace nv
