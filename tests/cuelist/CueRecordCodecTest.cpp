/*
 * Checks the fixed-size cue record codec: DecodeCueRecord turns raw bytes into a CueRecord,
 * EncodeCueRecord writes one back as nv::kCueRecordSize bytes, and StoredForm gives the value a
 * write followed by a read yields. FullRecord uses RecordBytes to place every field at its byte
 * offset, and the tests decode it, re-encode it and compare the bytes. Strings are
 * length-prefixed: byte 0 of a field holds the count and the text follows in Windows-1252, cut to
 * the field's room. Further tests cover length bytes that overrun their field, booleans that are
 * neither 0 nor 1, the shorter legacy layout and clock trigger spots.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RecordBytes.h"
#include "cuelist/CueRecord.h"
#include "support/Win1252.h"

using nv::CueRecord;
using nv::test::RecordBytes;

namespace {

// Every field at its own offset with a distinct value.
RecordBytes FullRecord() {
    // Each string field spends one byte on its length: the name at 0 holds a length byte and up to
    // 120 characters, so the file field starts at 121, and the two-character fields at 300 and 303
    // take three bytes each.
    RecordBytes b;
    b.Str(0, "S12-Intro music")
        .Str(121, "sounds\\intro.wav")
        .I32(244, 90)
        .I32(248, 80)
        .I32(252, 70)
        .I32(256, 60)
        .I32(260, 25)
        .Str(264, "1")
        .I32(268, -30)
        .I32(272, 1)
        .I32(276, -2)
        .I32(280, 3)
        .I32(284, -4)
        .I32(288, 5)
        .I32(292, -20)
        .I32(296, 7)
        .Str(300, "10")
        .Str(303, "11")
        .Str(306, "1")
        .I32(308, 0x0000FF)
        .I32(312, 0xF0F0F0)
        .Str(316, "3A")
        .I32(328, 15)
        .I32(332, 14)
        .I32(336, 75)
        .Str(340, "2")
        .Str(342, "5")
        .Str(344, "0")
        .Str(346, "1")
        .I32(348, 9)
        .I32(352, 42)
        .I16(356, 10)
        .I16(358, 20)
        .I16(360, 30)
        .I16(362, -40)
        .U8(364, 1)
        .I32(368, 4)
        .F32(372, 12.5f)
        .F64(376, 1.25)
        .F64(384, 99999.0)
        .I16(392, 150)
        .I16(394, 7)
        .U8(396, 1);
    return b;
}

// Each expectation pairs with the setter at the same offset in FullRecord, so a field read from a
// neighbouring offset shows up as a wrong value; eq alternates signs so a shifted or reversed band
// is caught.
TEST(CueRecordCodec, DecodesEveryFieldAtItsOffset) {
    const CueRecord r = nv::DecodeCueRecord(FullRecord().data());
    EXPECT_EQ(r.name, "S12-Intro music");
    EXPECT_EQ(r.file, "sounds\\intro.wav");
    EXPECT_EQ(r.startRight, 90);
    EXPECT_EQ(r.startLeft, 80);
    EXPECT_EQ(r.endRight, 70);
    EXPECT_EQ(r.endLeft, 60);
    EXPECT_EQ(r.mixTime, 25);
    EXPECT_EQ(r.loopMode, "1");
    EXPECT_EQ(r.autoFade, -30);
    EXPECT_EQ(r.eq, (std::array<std::int32_t, 5>{1, -2, 3, -4, 5}));
    EXPECT_EQ(r.reverb1, -20);
    EXPECT_EQ(r.reverb2, 7);
    EXPECT_EQ(r.kind, "10");
    EXPECT_EQ(r.autoAdvance, "11");
    EXPECT_EQ(r.autoPlay, "1");
    EXPECT_EQ(r.textColor, 0x0000FF);
    EXPECT_EQ(r.backColor, 0xF0F0F0);
    EXPECT_EQ(r.powerCommand, "3A");
    EXPECT_EQ(r.speakers, 15);
    EXPECT_EQ(r.hotKey, 14);
    EXPECT_EQ(r.masterLevel, 75);
    EXPECT_EQ(r.device, "2");
    EXPECT_EQ(r.action, "5");
    EXPECT_EQ(r.stereo, "0");
    EXPECT_EQ(r.crossFade, "1");
    EXPECT_EQ(r.netPorts, 9);
    EXPECT_EQ(r.outTime, 42);
    EXPECT_EQ(r.videoX, 10);
    EXPECT_EQ(r.videoY, 20);
    EXPECT_EQ(r.videoWidth, 30);
    EXPECT_EQ(r.videoHeight, -40);
    EXPECT_TRUE(r.timeLine);
    EXPECT_EQ(r.timeLineCue, 4);
    EXPECT_EQ(r.timeLineSpot, 12.5f);
    EXPECT_EQ(r.startTime, 1.25);
    EXPECT_EQ(r.stopTime, 99999.0);
    EXPECT_EQ(r.speed, 150);
    EXPECT_EQ(r.crossFadeCue, 7);
    EXPECT_TRUE(r.mask);
}

// Decoding and then encoding must give the fixture back byte for byte, so every field must be
// written at the offset the decoder reads it from, and bytes no field covers must come out as the
// fixture holds them.
TEST(CueRecordCodec, EncodeWritesTheSameBytesBack) {
    const RecordBytes fixture = FullRecord();
    const auto encoded = nv::EncodeCueRecord(nv::DecodeCueRecord(fixture.data()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(encoded.data()), nv::kCueRecordSize), fixture.bytes());
}

// A 130-character name is written as its first 120 with length byte 120, so nothing reaches the
// file field at 121; the kind field keeps 2 characters of "123" and the power command keeps 10, "1
// device-n".
TEST(CueRecordCodec, StringsAreCutToTheirField) {
    CueRecord r;
    r.name = QString(130, QLatin1Char('n'));
    r.kind = QStringLiteral("123");
    r.powerCommand = QStringLiteral("1 device-name-too-long");
    const auto b = nv::EncodeCueRecord(r);
    EXPECT_EQ(b[0], 120);
    EXPECT_EQ(b[121], 0) << "the name must not spill into the file field";
    const CueRecord back = nv::DecodeCueRecord(b.data());
    EXPECT_EQ(back.name, QString(120, QLatin1Char('n')));
    EXPECT_EQ(back.kind, "12");
    EXPECT_EQ(back.powerCommand, "1 device-n");
}

// RawLength sets each length byte to a value past its field, 200 for the two-character kind and
// 255 for the name; decoding caps them at 2 and 120 instead of reading into the next field.
TEST(CueRecordCodec, LengthBytesBeyondTheFieldAreCut) {
    RecordBytes b;
    b.Str(300, "2").RawLength(300, 200).Str(0, "abc").RawLength(0, 255);
    const CueRecord r = nv::DecodeCueRecord(b.data());
    EXPECT_EQ(r.kind.size(), 2);
    EXPECT_EQ(r.name.size(), 120);
}

// Byte 1 + i is the i-th character of the name because byte 0 is the length; é, the en dash, Œ and
// € each have a single Windows-1252 byte, so the name round-trips, while the two CJK characters
// have none and come back as '?'.
TEST(CueRecordCodec, TextIsWindows1252BothWays) {
    CueRecord r;
    r.name = QStringLiteral("Café – Œuvre €5");
    r.file = QStringLiteral("日本.wav");
    const auto b = nv::EncodeCueRecord(r);
    EXPECT_EQ(b[1 + 3], 0xE9);   // é
    EXPECT_EQ(b[1 + 5], 0x96);   // en dash
    EXPECT_EQ(b[1 + 7], 0x8C);   // Œ
    EXPECT_EQ(b[1 + 13], 0x80);  // €
    const CueRecord back = nv::DecodeCueRecord(b.data());
    EXPECT_EQ(back.name, r.name);
    EXPECT_EQ(back.file, "??.wav");
}

// What the program keeps of a record it wrote is what a read of the file gives back, and the
// bytes written are the code page's, for every kind of text a field may get.
TEST(CueRecordCodec, TheStoredFormIsWhatAReadGivesBack) {
    // U+1F3AD lies outside the BMP, so it is one character but two UTF-16 units; one case puts it
    // mid-string and another puts its second unit past the 120-unit cut.
    const QString pair = QString::fromUcs4(U"\U0001F3AD");  // one character, two UTF-16 units
    const QString texts[] = {
        QStringLiteral("S1-Plain"),
        QStringLiteral("Café – Œuvre €5"),
        QStringLiteral("日本.wav"),
        QString(QChar(0x81)) + QChar(0x85) + QChar(0x9D),  // undefined bytes and a C1 control
        QStringLiteral("mask ") + pair + QStringLiteral(" here"),
        QString(119, QLatin1Char('x')) + pair,   // the pair cut by the field's end
        QString(130, QLatin1Char('y')),           // too long
        QString(QChar(0xD800)) + QStringLiteral("lone"),
        QString(),
    };
    // Every string field gets the same text, so the long name and file fields and the short kind,
    // power command and device fields all go through both the cut and the conversion.
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        CueRecord r;
        r.name = t;
        r.file = t;
        r.kind = t;
        r.powerCommand = t;
        r.device = t;
        const auto bytes = nv::EncodeCueRecord(r);
        // StoredForm must predict exactly what decoding the written bytes returns, including cut
        // text and characters the code page cannot hold.
        EXPECT_TRUE(nv::StoredForm(r) == nv::DecodeCueRecord(bytes.data()));
        // The expected name bytes are the text cut to 120 UTF-16 units, converted with ToAnsi and
        // then capped at 120 bytes.
        const QByteArray expected = nv::ToAnsi(t.left(120)).left(120);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.data()) + 1, bytes[0]), expected);
    }
}

// Any nonzero byte in the boolean slots at 364 and 396 decodes as true, and encoding writes it
// back as 1, so a round trip can change such bytes.
TEST(CueRecordCodec, NonBooleanBytesReadTrueAndWriteOne) {
    RecordBytes b;
    b.U8(364, 0x7F).U8(396, 0xFF);
    const CueRecord r = nv::DecodeCueRecord(b.data());
    EXPECT_TRUE(r.timeLine);
    EXPECT_TRUE(r.mask);
    const auto out = nv::EncodeCueRecord(r);
    EXPECT_EQ(out[364], 1);
    EXPECT_EQ(out[396], 1);
}

// DecodeLegacyCueRecord is given the full fixture but takes only the older layout's fields:
// timeLineSpot at 372 is kept, while startTime, stopTime, speed, crossFadeCue and mask, at 376 and
// beyond, stay at their zero defaults.
TEST(CueRecordCodec, LegacyRecordsLeaveTheNewFieldsZero) {
    RecordBytes b = FullRecord();
    const CueRecord r = nv::DecodeLegacyCueRecord(b.data());
    EXPECT_EQ(r.name, "S12-Intro music");
    EXPECT_EQ(r.timeLineSpot, 12.5f);
    EXPECT_EQ(r.startTime, 0.0);
    EXPECT_EQ(r.stopTime, 0.0);
    EXPECT_EQ(r.speed, 0);
    EXPECT_EQ(r.crossFadeCue, 0);
    EXPECT_FALSE(r.mask);
}

// A clock trigger (timeLineCue 0) at 21:30 gives 21 * 60 + 30 = 1290, and that number is stored
// unscaled as the float at offset 372.
TEST(CueRecordCodec, ClockTriggerAtHalfPastNineIsStoredAsMinutes) {
    CueRecord r;
    r.timeLineCue = 0;
    r.timeLineSpot = 21 * 60 + 30;
    const auto b = nv::EncodeCueRecord(r);
    float stored;
    std::memcpy(&stored, b.data() + 372, 4);
    EXPECT_EQ(stored, 1290.0f);
}

}  // namespace
