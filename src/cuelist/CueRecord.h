#pragma once
// One cue line as stored in a cue file: a fixed 416-byte record, no header, no version field.
// Field names follow the cue table columns they fill.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace nv {

inline constexpr int kCueRecordSize = 416;
// The older format: the same fields at the same offsets up to TimeLineSpot, 380 bytes a record.
inline constexpr int kLegacyCueRecordSize = 380;

struct CueRecord {
    QString name;  // string[120]: cue call "-" description, or the description alone
    QString file;  // string[120]: file path, command text or cue line number
    std::int32_t startRight = 0;
    std::int32_t startLeft = 0;
    std::int32_t endRight = 0;
    std::int32_t endLeft = 0;
    std::int32_t mixTime = 0;   // tenths of a second
    QString loopMode;           // string[1]
    std::int32_t autoFade = 0;  // tenths of a second, negative = Auto Fade on
    std::array<std::int32_t, 5> eq{};
    std::int32_t reverb1 = 0;
    std::int32_t reverb2 = 0;
    QString kind;                // string[2]
    QString autoAdvance;         // string[2]
    QString autoPlay;            // string[1]
    std::int32_t textColor = 0;  // Windows colour 0x00BBGGRR
    std::int32_t backColor = 0;  // Windows colour 0x00BBGGRR
    QString powerCommand;        // string[10]
    std::int32_t speakers = 0;
    std::int32_t hotKey = 0;
    std::int32_t masterLevel = 0;
    QString device;     // string[1], 1-based output device number
    QString action;     // string[1]
    QString stereo;     // string[1]
    QString crossFade;  // string[1]
    std::int32_t netPorts = 0;
    std::int32_t outTime = 0;
    std::int16_t videoX = 0;
    std::int16_t videoY = 0;
    std::int16_t videoWidth = 0;
    std::int16_t videoHeight = 0;
    bool timeLine = false;
    std::int32_t timeLineCue = 0;  // cue line, 0 = wall clock, -1 = none
    float timeLineSpot = 0;        // seconds, or minutes of the day for the clock
    double startTime = 0;
    double stopTime = 0;
    std::int16_t speed = 0;
    std::int16_t crossFadeCue = 0;
    bool mask = false;

    bool operator==(const CueRecord&) const = default;
};

// Byte offsets of the fields inside a record.
namespace CueOffset {
inline constexpr int Name = 0, File = 121, StartRight = 244, StartLeft = 248, EndRight = 252, EndLeft = 256,
                     MixTime = 260, LoopMode = 264, AutoFade = 268, Eq1 = 272, Reverb1 = 292, Reverb2 = 296,
                     Kind = 300, AutoAdvance = 303, AutoPlay = 306, TextColor = 308, BackColor = 312,
                     PowerCommand = 316, Speakers = 328, HotKey = 332, MasterLevel = 336, Device = 340,
                     Action = 342, Stereo = 344, CrossFade = 346, NetPorts = 348, OutTime = 352, VideoX = 356,
                     VideoY = 358, VideoWidth = 360, VideoHeight = 362, TimeLine = 364, TimeLineCue = 368,
                     TimeLineSpot = 372, StartTime = 376, StopTime = 384, Speed = 392, CrossFadeCue = 394,
                     Mask = 396;
}  // namespace CueOffset

using CueRecordBytes = std::array<unsigned char, kCueRecordSize>;

// Never fails: every byte pattern decodes to some record (length bytes beyond their field are cut
// to the field).
CueRecord DecodeCueRecord(const unsigned char* bytes);

// Strings are converted to Windows-1252 and cut to their field; pads and reserved bytes are zero.
CueRecordBytes EncodeCueRecord(const CueRecord& record);
// The record as decoding its encoded bytes gives it back (texts cut to their fields and put in the
// file's character set; every other field already has its stored size), without encoding it.
CueRecord StoredForm(CueRecord record);
// The records one after another, as a cue file holds them.
QByteArray EncodeCueRecords(const std::vector<CueRecord>& records);

// Reads the fields an old 380-byte record holds (name through TimeLineSpot). StartTime, StopTime,
// Speed, CrossFadeCue and Mask are 0 / false.
CueRecord DecodeLegacyCueRecord(const unsigned char* bytes);

}  // namespace nv
