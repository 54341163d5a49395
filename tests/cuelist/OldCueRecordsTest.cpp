// Shows of the three older versions, built byte by byte at the offsets their layouts give.
#include <gtest/gtest.h>

#include "RecordBytes.h"
#include "cuelist/OldCueRecords.h"

using namespace nv;
using nv::test::RecordBytes;

namespace {

// The values differ from every fixed default, so each one that reaches a decoded record can be
// recognised.
NewRecordDefaults Settings() {
    NewRecordDefaults d;
    d.masterLevel = 73;
    d.fadeDur = 35;
    d.kind = "4";
    d.advance = "1";
    d.textColor = 0x123456;
    d.backColor = 0x654321;
    d.speakers = 9;  // imports take no speaker setting: they get "All"
    d.device = "2";
    return d;
}

// The fields every import fills the same way, whatever the format.
void ExpectCommonDefaults(const CueRecord& r) {
    EXPECT_EQ(r.masterLevel, 73);
    EXPECT_EQ(r.stereo, "1");
    EXPECT_EQ(r.crossFade, "0");
    EXPECT_EQ(r.netPorts, 0);
    EXPECT_EQ(r.outTime, 0);
    EXPECT_EQ(r.videoX, 0);
    EXPECT_EQ(r.videoY, 0);
    EXPECT_EQ(r.videoWidth, 100);
    EXPECT_EQ(r.videoHeight, 100);
    EXPECT_FALSE(r.timeLine);
    EXPECT_EQ(r.timeLineCue, 0);
    EXPECT_EQ(r.timeLineSpot, 0.0f);
    EXPECT_EQ(r.startTime, 0.0);
    EXPECT_EQ(r.stopTime, 0.0);
    EXPECT_EQ(r.speed, 0);
    EXPECT_EQ(r.crossFadeCue, 0);
    EXPECT_FALSE(r.mask);
}

// The 328-byte layout holds a 100-character name at 0 and the file at 101, four levels and the mix
// time from 204, and the loop mode at 224. All other fields come from Settings or fixed defaults:
// no eq, reverb1 -20 and speakers 0. The values planted at 268 and 300, where today's layout keeps
// autoFade and kind, must be ignored.
TEST(OldCueRecordsTest, Norvane328KeepsHundredCharacterNamesAndFillsTheRest) {
    const std::string name(100, 'N');
    const std::string file = std::string(96, 'f') + ".wav";
    RecordBytes b(328);
    b.Str(0, name).Str(101, file).I32(204, 11).I32(208, 12).I32(212, 13).I32(216, 14).I32(220, 25).Str(224,
                                                                                                       "1");
    // Bytes past the fields taken over must not leak into the record.
    b.I32(268, 999).I32(300, 0x31313131);
    const CueRecord r = DecodeOldCueRecord(OldCueFormat::Norvane328, b.data(), Settings());
    EXPECT_EQ(r.name, QString::fromStdString(name));
    EXPECT_EQ(r.file, QString::fromStdString(file));
    EXPECT_EQ(r.startRight, 11);
    EXPECT_EQ(r.startLeft, 12);
    EXPECT_EQ(r.endRight, 13);
    EXPECT_EQ(r.endLeft, 14);
    EXPECT_EQ(r.mixTime, 25);
    EXPECT_EQ(r.loopMode, "1");
    EXPECT_EQ(r.eq, (std::array<std::int32_t, 5>{}));
    EXPECT_EQ(r.reverb1, -20);
    EXPECT_EQ(r.reverb2, 0);
    EXPECT_EQ(r.autoFade, 35);
    EXPECT_EQ(r.kind, "4");
    EXPECT_EQ(r.autoAdvance, "1");
    EXPECT_EQ(r.autoPlay, "0");
    EXPECT_EQ(r.textColor, 0x123456);
    EXPECT_EQ(r.backColor, 0x654321);
    EXPECT_EQ(r.powerCommand, "");
    EXPECT_EQ(r.speakers, 0);
    EXPECT_EQ(r.hotKey, 0);
    EXPECT_EQ(r.device, "2");
    EXPECT_EQ(r.action, "0");
    ExpectCommonDefaults(r);
    // And it survives the round trip through today's record whole.
    const CueRecordBytes encoded = EncodeCueRecord(r);
    EXPECT_EQ(DecodeCueRecord(encoded.data()).name.size(), 100);
}

// The Pro layout and the one that followed it share offsets 0..305; only the later one holds
// colours, power, speakers, key, device and action.
TEST(OldCueRecordsTest, ProAndPre311Layouts) {
    // Both layouts get the same shared bytes, and only Pre311 gets the later fields, so Pro308
    // must take those from Settings and the defaults.
    for (const OldCueFormat format : {OldCueFormat::Pro308, OldCueFormat::Pre311}) {
        SCOPED_TRACE(OldCueRecordSize(format));
        RecordBytes b(OldCueRecordSize(format));
        b.Str(0, std::string(120, 'p')).Str(121, "C:\\snd\\a.wav");
        b.I32(244, 1).I32(248, 2).I32(252, 3).I32(256, 4).I32(260, 5).Str(264, "2").I32(268, -40);
        // Seven integers from 272: the five eq bands, then reverb1 and reverb2 at 292 and 296.
        for (int i = 0; i < 7; ++i)
            b.I32(272 + 4 * i, 10 + i);
        // Kind, advance and autoPlay sit at 300, 302 and 304 here, two bytes apart, whereas
        // today's layout puts them at 300, 303 and 306.
        b.Str(300, "1").Str(302, "3").Str(304, "1");
        if (format == OldCueFormat::Pre311)
            b.I32(308, 0x0000FF)
                .I32(312, 0x00FF00)
                .Str(316, "1A")
                .I32(328, 3)
                .I32(332, 12)
                .I32(336, 5)
                .Str(340, "3")
                .Str(342, "4");
        const CueRecord r = DecodeOldCueRecord(format, b.data(), Settings());
        EXPECT_EQ(r.name.size(), 120);
        EXPECT_EQ(r.file, "C:\\snd\\a.wav");
        EXPECT_EQ(r.startRight, 1);
        EXPECT_EQ(r.startLeft, 2);
        EXPECT_EQ(r.endRight, 3);
        EXPECT_EQ(r.endLeft, 4);
        EXPECT_EQ(r.mixTime, 5);
        EXPECT_EQ(r.loopMode, "2");
        EXPECT_EQ(r.autoFade, -40);
        EXPECT_EQ(r.eq, (std::array<std::int32_t, 5>{10, 11, 12, 13, 14}));
        EXPECT_EQ(r.reverb1, 15);
        EXPECT_EQ(r.reverb2, 16);
        EXPECT_EQ(r.kind, "1");
        EXPECT_EQ(r.autoAdvance, "3");
        EXPECT_EQ(r.autoPlay, "1");
        if (format == OldCueFormat::Pro308) {
            EXPECT_EQ(r.textColor, 0x123456);
            EXPECT_EQ(r.backColor, 0x654321);
            EXPECT_EQ(r.powerCommand, "");
            EXPECT_EQ(r.speakers, 0);
            EXPECT_EQ(r.hotKey, 0);
            EXPECT_EQ(r.device, "2");
            EXPECT_EQ(r.action, "0");
        } else {
            EXPECT_EQ(r.textColor, 0x0000FF);
            EXPECT_EQ(r.backColor, 0x00FF00);
            EXPECT_EQ(r.powerCommand, "1A");
            EXPECT_EQ(r.speakers, 3);
            EXPECT_EQ(r.hotKey, 12);
            EXPECT_EQ(r.device, "3");
            EXPECT_EQ(r.action, "4");
        }
        ExpectCommonDefaults(r);  // the stored master level (offset 336) is not taken over
    }
}

// Only whole records are decoded: 756 bytes of 328-byte records give 2, with the last 100 bytes
// dropped; 307 bytes hold no 308-byte record; and 3 × 352 bytes give 3. Each 255 length byte is
// capped at its field, so names and files stay within 120 characters and the single-character
// fields within 1.
TEST(OldCueRecordsTest, FilesKeepWholeRecordsOnlyAndForeignBytesStayInTheirFields) {
    struct Case {
        OldCueFormat format;
        qsizetype size;
        std::size_t records;
    };
    for (const Case& c : {Case{OldCueFormat::Norvane328, 328 * 2 + 100, 2},
                          Case{OldCueFormat::Pro308, 307, 0}, Case{OldCueFormat::Pre311, 352 * 3, 3}}) {
        SCOPED_TRACE(c.size);
        // A file of some other program: every length byte says 255.
        const QByteArray foreign(c.size, '\xFF');
        const auto records = DecodeOldCueFile(c.format, foreign, Settings());
        ASSERT_EQ(records.size(), c.records);
        for (const CueRecord& r : records) {
            EXPECT_LE(r.name.size(), 120);
            EXPECT_LE(r.file.size(), 120);
            EXPECT_LE(r.loopMode.size(), 1);
            EXPECT_LE(r.kind.size(), 1);
        }
    }
}

}  // namespace
