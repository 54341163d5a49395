#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cuelist/CueFormat.h"
#include "cuelist/CueLineRefs.h"

using nv::CueFormat;
using nv::CueRecord;

namespace {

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
    for (const auto& c : cases)
        EXPECT_EQ(nv::CheckCueFormat(c.record0), c.expected)
            << c.record0.startTime << " " << qPrintable(c.record0.powerCommand);
}

TEST(CueFormatCheck, FilesTooShortForOneRecord) {
    EXPECT_EQ(nv::ClassifyCueFile(0, nullptr), CueFormat::Current);
    EXPECT_EQ(nv::ClassifyCueFile(380, nullptr), CueFormat::Legacy380);
    EXPECT_EQ(nv::ClassifyCueFile(100, nullptr), CueFormat::Rejected);
    EXPECT_EQ(nv::ClassifyCueFile(415, nullptr), CueFormat::Rejected);
}

// References held by other records follow the lines they name when a writer opens or closes a
// gap; each writer has its own rule.
struct RefCase {
    const char* what;
    nv::CueLineShift shift;
    const char* kind;
    const char* file;
    const char* crossFade;
    int crossFadeCue;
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
        r.crossFadeCue = static_cast<std::int16_t>(c.crossFadeCue);
        r.timeLine = c.timeLine;
        r.timeLineCue = c.timeLineCue;
        nv::ShiftCueLineRefs(r, c.shift);
        EXPECT_EQ(r.file, QString::fromLatin1(c.expectFile)) << c.what;
        EXPECT_EQ(r.crossFadeCue, c.expectCrossFadeCue) << c.what;
        EXPECT_EQ(r.timeLineCue, c.expectTimeLineCue) << c.what;
    }
}

}  // namespace
