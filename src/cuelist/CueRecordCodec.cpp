/*
 * Converts cue records to and from their fixed byte layout. Decoders read each field at its
 * CueOffset position through Get and GetString. DecodeCommon holds the fields both formats share,
 * so the 416-byte and 380-byte decoders differ only in the five trailing fields. The encoder
 * starts from a zeroed array and writes every field with Put and PutString. StoredForm applies the
 * same string cutting and character conversion as the encoder, giving the record a save and reload
 * would return without building any bytes.
 */
#include <bit>
#include <cstring>

#include "cuelist/CueRecord.h"
#include "support/Win1252.h"

namespace nv {
namespace {

// Copies with memcpy rather than casting the pointer, so any offset in any buffer can be read
// without alignment or aliasing concerns.
template <typename T>
T Get(const unsigned char* b, int offset) {
    // The file is little-endian, as is every machine we build for.
    static_assert(std::endian::native == std::endian::little);
    T v;
    std::memcpy(&v, b + offset, sizeof v);
    return v;
}

template <typename T>
void Put(unsigned char* b, int offset, T v) {
    std::memcpy(b + offset, &v, sizeof v);
}

// A string field is one length byte followed by `capacity` bytes of text. The length is clamped to
// the capacity, so a bad length byte never reads into the next field: a length of 200 in the
// 120-byte Name field reads 120 bytes.
QString GetString(const unsigned char* b, int offset, int capacity) {
    const int length = std::min<int>(b[offset], capacity);
    return FromAnsi(reinterpret_cast<const char*>(b + offset + 1), length);
}

// The count returned by ToAnsiInto becomes the field's length byte, so the stored length always
// matches the bytes written after it.
void PutString(unsigned char* b, int offset, int capacity, const QString& text) {
    b[offset] = static_cast<unsigned char>(ToAnsiInto(text, reinterpret_cast<char*>(b + offset + 1), capacity));
}

// The text as a read of the field gives it back.
void Store(QString& text, int capacity) {
    if (AnsiKeepsWhole(text, capacity)) return;
    char bytes[256];
    text = FromAnsi(bytes, ToAnsiInto(text, bytes, capacity));
}

// Fields shared by both formats (offsets 0..375).
void DecodeCommon(const unsigned char* b, CueRecord& r) {
    using namespace CueOffset;
    r.name = GetString(b, Name, 120);
    r.file = GetString(b, File, 120);
    r.startRight = Get<std::int32_t>(b, StartRight);
    r.startLeft = Get<std::int32_t>(b, StartLeft);
    r.endRight = Get<std::int32_t>(b, EndRight);
    r.endLeft = Get<std::int32_t>(b, EndLeft);
    r.mixTime = Get<std::int32_t>(b, MixTime);
    r.loopMode = GetString(b, LoopMode, 1);
    r.autoFade = Get<std::int32_t>(b, AutoFade);
    // Five consecutive 4-byte values from Eq1: offsets 272 to 291, ending exactly where Reverb1
    // starts at 292.
    for (int i = 0; i < 5; ++i)
        r.eq[i] = Get<std::int32_t>(b, Eq1 + 4 * i);
    r.reverb1 = Get<std::int32_t>(b, Reverb1);
    r.reverb2 = Get<std::int32_t>(b, Reverb2);
    r.kind = GetString(b, Kind, 2);
    r.autoAdvance = GetString(b, AutoAdvance, 2);
    r.autoPlay = GetString(b, AutoPlay, 1);
    r.textColor = Get<std::int32_t>(b, TextColor);
    r.backColor = Get<std::int32_t>(b, BackColor);
    r.powerCommand = GetString(b, PowerCommand, 10);
    r.speakers = Get<std::int32_t>(b, Speakers);
    r.hotKey = Get<std::int32_t>(b, HotKey);
    r.masterLevel = Get<std::int32_t>(b, MasterLevel);
    r.device = GetString(b, Device, 1);
    r.action = GetString(b, Action, 1);
    r.stereo = GetString(b, Stereo, 1);
    r.crossFade = GetString(b, CrossFade, 1);
    r.netPorts = Get<std::int32_t>(b, NetPorts);
    r.outTime = Get<std::int32_t>(b, OutTime);
    r.videoX = Get<std::int16_t>(b, VideoX);
    r.videoY = Get<std::int16_t>(b, VideoY);
    r.videoWidth = Get<std::int16_t>(b, VideoWidth);
    r.videoHeight = Get<std::int16_t>(b, VideoHeight);
    // Any nonzero byte reads as true, while the encoder always writes 1.
    r.timeLine = b[TimeLine] != 0;
    r.timeLineCue = Get<std::int32_t>(b, TimeLineCue);
    r.timeLineSpot = Get<float>(b, TimeLineSpot);
}

}  // namespace

// The caller must supply a full 416-byte record. The last byte read is Mask at 396; bytes 397 to
// 415 are ignored.
CueRecord DecodeCueRecord(const unsigned char* b) {
    using namespace CueOffset;
    CueRecord r;
    DecodeCommon(b, r);
    // These five fields exist only in the 416-byte format, which is why they are kept out of
    // DecodeCommon.
    r.startTime = Get<double>(b, StartTime);
    r.stopTime = Get<double>(b, StopTime);
    r.speed = Get<std::int16_t>(b, Speed);
    r.crossFadeCue = Get<std::int16_t>(b, CrossFadeCue);
    r.mask = b[Mask] != 0;
    return r;
}

// Reads only up to TimeLineSpot (bytes 372 to 375), so the trailing fields keep the CueRecord
// defaults of zero and false.
CueRecord DecodeLegacyCueRecord(const unsigned char* b) {
    CueRecord r;
    DecodeCommon(b, r);
    return r;
}

// Numeric fields already have their stored sizes, so only the eleven text fields change. Each
// capacity here must equal the one EncodeCueRecord uses, or this form would differ from a real
// save and reload.
CueRecord StoredForm(CueRecord r) {
    using namespace CueOffset;
    Store(r.name, 120);
    Store(r.file, 120);
    Store(r.loopMode, 1);
    Store(r.kind, 2);
    Store(r.autoAdvance, 2);
    Store(r.autoPlay, 1);
    Store(r.powerCommand, 10);
    Store(r.device, 1);
    Store(r.action, 1);
    Store(r.stereo, 1);
    Store(r.crossFade, 1);
    return r;
}

QByteArray EncodeCueRecords(const std::vector<CueRecord>& records) {
    QByteArray bytes;
    // Reserves exactly records.size() × 416 bytes; an empty vector gives an empty array.
    bytes.reserve(qsizetype(records.size()) * kCueRecordSize);
    for (const CueRecord& r : records) {
        const CueRecordBytes b = EncodeCueRecord(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), kCueRecordSize);
    }
    return bytes;
}

CueRecordBytes EncodeCueRecord(const CueRecord& r) {
    using namespace CueOffset;
    // Value-initialised, so reserved bytes and the unused tail of every string field are written
    // as zero.
    CueRecordBytes bytes{};
    unsigned char* b = bytes.data();
    PutString(b, Name, 120, r.name);
    PutString(b, File, 120, r.file);
    Put(b, StartRight, r.startRight);
    Put(b, StartLeft, r.startLeft);
    Put(b, EndRight, r.endRight);
    Put(b, EndLeft, r.endLeft);
    Put(b, MixTime, r.mixTime);
    PutString(b, LoopMode, 1, r.loopMode);
    Put(b, AutoFade, r.autoFade);
    for (int i = 0; i < 5; ++i)
        Put(b, Eq1 + 4 * i, r.eq[i]);
    Put(b, Reverb1, r.reverb1);
    Put(b, Reverb2, r.reverb2);
    PutString(b, Kind, 2, r.kind);
    PutString(b, AutoAdvance, 2, r.autoAdvance);
    PutString(b, AutoPlay, 1, r.autoPlay);
    Put(b, TextColor, r.textColor);
    Put(b, BackColor, r.backColor);
    PutString(b, PowerCommand, 10, r.powerCommand);
    Put(b, Speakers, r.speakers);
    Put(b, HotKey, r.hotKey);
    Put(b, MasterLevel, r.masterLevel);
    PutString(b, Device, 1, r.device);
    PutString(b, Action, 1, r.action);
    PutString(b, Stereo, 1, r.stereo);
    PutString(b, CrossFade, 1, r.crossFade);
    Put(b, NetPorts, r.netPorts);
    Put(b, OutTime, r.outTime);
    Put(b, VideoX, r.videoX);
    Put(b, VideoY, r.videoY);
    Put(b, VideoWidth, r.videoWidth);
    Put(b, VideoHeight, r.videoHeight);
    b[TimeLine] = r.timeLine ? 1 : 0;
    Put(b, TimeLineCue, r.timeLineCue);
    Put(b, TimeLineSpot, r.timeLineSpot);
    Put(b, StartTime, r.startTime);
    Put(b, StopTime, r.stopTime);
    Put(b, Speed, r.speed);
    Put(b, CrossFadeCue, r.crossFadeCue);
    b[Mask] = r.mask ? 1 : 0;
    return bytes;
}

}  // namespace nv
