/*
 * Tests how a cue file's format is recognised and how line references move. CheckCueFormat judges
 * record 0 alone, while ClassifyCueFile adds the file length. DecodeCueFileBytes must agree with
 * the classifier and yield as many records as the length holds at the chosen size.
 * ShiftCueLineRefs is driven by one shift per writer (delete, group delete, insert, paste) and
 * checked on the file, cross-fade and time-line fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cuelist/CueFormat.h"
#include "cuelist/CueLineRefs.h"

using nv::CueFormat;
using nv::CueRecord;

namespace {

// Every other field keeps its default, so only the start time and the power command differ between
// the record-0 cases.
CueRecord WithStart(double startTime, const char* power = "") {
    CueRecord r;
    r.startTime = startTime;
    r.powerCommand = QString::fromLatin1(power);
    return r;
}

TEST(CueFormatCheck, Record0DecidesTheFormat) {
    struct Case {
        CueRecord record0;
        CueFormat expected;
    } cases[] = {
        {WithStart(0), CueFormat::Current},
        {WithStart(12.5), CueFormat::Current},
        {WithStart(99999), CueFormat::Current},
        {WithStart(0, "2B"), CueFormat::Current},
        {WithStart(0, "5"), CueFormat::Rejected},
        {WithStart(0, "x"), CueFormat::Rejected},
        {WithStart(1e-300), CueFormat::Legacy380},  // straddled bytes: a tiny double
        {WithStart(3.2e200), CueFormat::Legacy380},
        {WithStart(std::numeric_limits<double>::quiet_NaN()), CueFormat::Rejected},
        {WithStart(-std::numeric_limits<double>::infinity()), CueFormat::Rejected},
    };
    // The message names the start time and power command, so a failing row can be picked out of
    // the table.
    for (const auto& c : cases)
        EXPECT_EQ(nv::CheckCueFormat(c.record0), c.expected)
            << c.record0.startTime << " " << qPrintable(c.record0.powerCommand);
}

// A file of `records` 416-byte records whose record 0 has the given StartTime and power command,
// then `extra` bytes.
QByteArray FileOf(int records, double startTime, const char* power = "", int extra = 0) {
    QByteArray bytes;
    for (int k = 0; k < records; ++k) {
        // Only record 0 carries the case's values; the other records all start at 0.
        const auto b = nv::EncodeCueRecord(k == 0 ? WithStart(startTime, power) : WithStart(0));
        bytes.append(reinterpret_cast<const char*>(b.data()), nv::kCueRecordSize);
    }
    // Trailing zero bytes give lengths that are a multiple of neither record size.
    return bytes + QByteArray(extra, '\0');
}

// The file length outweighs the StartTime test where they disagree; a length that fits both or
// neither record size leaves it to the StartTime.
TEST(CueFormatCheck, FileLengthAndRecord0DecideTogether) {
    // The both-lengths rows use 95 records because 95 × 416 = 39520 = 104 × 380. The
    // neither-length rows use 3 × 416 + 100 = 1348 bytes, which divides by neither size. The 100-
    // and 415-byte files are rejected even though their starts are plain.
    struct Case {
        const char* what;
        QByteArray bytes;
        CueFormat expected;
    } cases[] = {
        {"empty", {}, CueFormat::Current},
        {"one old record", FileOf(1, 0).left(380), CueFormat::Legacy380},
        {"one old record, stranger's power", FileOf(1, 0, "9").left(380), CueFormat::Rejected},
        {"too short", QByteArray(100, 'Z'), CueFormat::Rejected},
        {"415 bytes", FileOf(1, 0).left(415), CueFormat::Rejected},
        {"video start at 1e6 tenths", FileOf(2, 1e6), CueFormat::Current},
        {"tiny start", FileOf(3, 1e-6), CueFormat::Current},
        {"huge start, stranger's power", FileOf(2, 1e6, "5"), CueFormat::Rejected},
        {"NaN start", FileOf(2, std::nan("")), CueFormat::Rejected},
        {"old by length although the start looks fine", FileOf(3, 12.5).left(3 * 380), CueFormat::Legacy380},
        {"old by length, stranger's power", FileOf(3, 12.5, "x").left(3 * 380), CueFormat::Rejected},
        {"both lengths: the start decides", FileOf(95, 1e6), CueFormat::Legacy380},
        {"both lengths, plain start", FileOf(95, 12.5), CueFormat::Current},
        {"neither length: the start decides", FileOf(3, 1e-300, "", 100), CueFormat::Legacy380},
        {"neither length, plain start", FileOf(3, 0, "", 100), CueFormat::Current},
    };
    for (const auto& c : cases) {
        // The classifier gets only the length and the first kCueRecordSize bytes, or fewer when
        // the file is shorter.
        EXPECT_EQ(nv::ClassifyCueFile(c.bytes.size(), c.bytes.left(nv::kCueRecordSize)), c.expected)
            << c.what;
        std::vector<CueRecord> records;
        EXPECT_EQ(nv::DecodeCueFileBytes(c.bytes, records), c.expected) << c.what;
        // This is the expected record count. For the 95-record row read as Legacy380 it is 39520 /
        // 380 = 104, and a rejected file yields none.
        const qsizetype count = c.expected == CueFormat::Rejected    ? 0
                                : c.expected == CueFormat::Legacy380 ? c.bytes.size() / 380
                                                                     : c.bytes.size() / 416;
        EXPECT_EQ(qsizetype(records.size()), count) << c.what;
    }
}

// References held by other records follow the lines they name when a writer opens or closes a
// gap; each writer has its own rule.
struct RefCase {
    const char* what;
    // Which writer's rule applies, and around which line.
    nv::CueLineShift shift;
    const char* kind;
    const char* file;
    const char* crossFade;
    int crossFadeCue;
    // timeLine turns the time-line reference on. With it off, timeLineCue stays put, as the "time
    // line off stays" row shows.
    bool timeLine;
    int timeLineCue;
    const char* expectFile;
    int expectCrossFadeCue;
    int expectTimeLineCue;
};

TEST(CueLineRefs, WritersMoveReferencesByTheirRules) {
    const RefCase cases[] = {
        {"delete 3: control cue naming 5", nv::ShiftForDelete(3), "2", "5", "0", 0, false, 0, "4", 0, 0},
        {"delete 3: control cue naming 3", nv::ShiftForDelete(3), "2", "3", "0", 0, false, 0, "2", 0, 0},
        {"group delete 3: control cue naming 3", nv::ShiftForGroupDelete(3), "2", "3", "0", 0, false, 0, "2",
         0, 0},
        {"delete 3: cross-fade naming 3", nv::ShiftForDelete(3), "2", "a.wav", "1", 3, false, 0, "a.wav", 2,
         0},
        {"group delete 3: cross-fade naming 3 stays", nv::ShiftForGroupDelete(3), "2", "a.wav", "1", 3, false,
         0, "a.wav", 3, 0},
        {"delete 3: cross-fade off is left alone", nv::ShiftForDelete(3), "2", "a.wav", "0", 5, false, 0,
         "a.wav", 5, 0},
        {"delete 3: MIDI note text is not a line", nv::ShiftForDelete(3), "6", "5", "0", 0, false, 0, "5", 0,
         0},
        {"delete 3: mixer text is not a line", nv::ShiftForDelete(3), "10", "5", "0", 0, false, 0, "5", 0, 0},
        {"delete 3: time line naming 4", nv::ShiftForDelete(3), "2", "a.wav", "0", 0, true, 4, "a.wav", 0, 3},
        {"delete 3: clock trigger stays", nv::ShiftForDelete(3), "2", "a.wav", "0", 0, true, 0, "a.wav", 0,
         0},
        {"delete 3: time line off stays", nv::ShiftForDelete(3), "2", "a.wav", "0", 0, false, 4, "a.wav", 0,
         4},
        {"delete 3: earlier lines stay", nv::ShiftForDelete(3), "2", "2", "1", 2, true, 2, "2", 2, 2},
        {"insert after row 2: line 3 moves", nv::ShiftForInsert(2), "2", "3", "1", 3, true, 3, "4", 4, 4},
        {"insert after row 2: line 2 stays", nv::ShiftForInsert(2), "2", "2", "1", 2, true, 2, "2", 2, 2},
        {"insert: lighting cue number is not a line", nv::ShiftForInsert(0), "7", "12", "0", 0, false, 0,
         "12", 0, 0},
        {"paste after row 2: line 4 moves", nv::ShiftForPaste(2), "2", "4", "1", 4, true, 4, "5", 4, 5},
        {"paste after row 2: line 3 stays", nv::ShiftForPaste(2), "2", "3", "0", 0, true, 3, "3", 0, 3},
    };
    for (const auto& c : cases) {
        CueRecord r;
        r.kind = QString::fromLatin1(c.kind);
        r.file = QString::fromLatin1(c.file);
        r.crossFade = QString::fromLatin1(c.crossFade);
        // The record holds crossFadeCue as 16 bits, hence the cast; every value in the table fits.
        r.crossFadeCue = static_cast<std::int16_t>(c.crossFadeCue);
        r.timeLine = c.timeLine;
        r.timeLineCue = c.timeLineCue;
        // One call shifts all three fields in place, and all three are then checked.
        nv::ShiftCueLineRefs(r, c.shift);
        EXPECT_EQ(r.file, QString::fromLatin1(c.expectFile)) << c.what;
        EXPECT_EQ(r.crossFadeCue, c.expectCrossFadeCue) << c.what;
        EXPECT_EQ(r.timeLineCue, c.expectTimeLineCue) << c.what;
    }
}

}  // namespace
