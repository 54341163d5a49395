/*
 * Checks the CSV export of a show. Each test writes cue records to a file through the fixture,
 * reads them back as a snapshot and compares the exported lines with fixed text. The tests cover
 * the header, how coded fields turn into words, doubled quotes and Windows-1252 text. They also
 * check that taking a snapshot leaves both the file and the operator untouched.
 */
#include <gtest/gtest.h>

#include "ShowFixture.h"
#include "cuelist/CsvExport.h"
#include "cuelist/CueFileSnapshot.h"

using namespace nv;
using nv::test::SoundCue;

namespace {

// Splitting on \n leaves an empty piece after the final newline, and dropping it makes the count
// equal the number of lines. Each line keeps its trailing \r.
QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

class CsvExportTest : public nv::test::ShowFixture {
  protected:
    // The records go through a real file, so the export sees them as decoded from disk rather than
    // as built in memory.
    QByteArray Export(const std::vector<CueRecord>& records) {
        CueFileSnapshot s;
        QString error;
        EXPECT_TRUE(ReadCueFileSnapshot(WriteShow("e.cue", records), s, error)) << qPrintable(error);
        return CsvExportText(s.table, s.names);
    }
};

TEST_F(CsvExportTest, HeaderAndOneLinePerCue) {
    CueRecord r = SoundCue("S1-Intro", "intro.wav");
    r.startLeft = 11;
    r.startRight = 12;
    r.endLeft = 13;
    r.endRight = 14;
    r.mixTime = 25;
    r.loopMode = "2";
    r.eq = {1, 2, 3, 4, 5};
    r.reverb1 = -20;
    r.reverb2 = 6;
    r.autoFade = -40;
    r.autoAdvance = "1";
    r.autoPlay = "1";
    r.speakers = 2;
    r.hotKey = 13;
    r.device = "2";
    // Each field gets a distinct value so that a swapped column shows up. In the expected line,
    // autoFade -40 comes out as 40 in the Fade column, and A-Fade reads Yes.
    const QByteArray text = Export({r});
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(
        lines[0],
        "Cue Name, Cue Sound File, SVR, SVL, EVR, EVL, Cross, Loop, EQ1, EQ2, EQ3, EQ4, EQ5, RB1, RB2, Fade, "
        "A-Fade, Type, Advance, A-Play, Spkrs, F key, Output, DMX\r");
    EXPECT_EQ(lines[1],
              "\"S1-Intro\",\"intro.wav\",11,12,13,14,25,Yes,1,2,3,4,5,-20,6,40,Yes,Inde,End,Yes,Rear,k,2\r");
}

TEST_F(CsvExportTest, FieldValueTables) {
    auto line = [&](CueRecord r) { return Lines(Export({r}))[1]; };
    CueRecord midi = SoundCue("say", "90 40 7F");
    midi.kind = "6";
    midi.speakers = 15;
    const QByteArray m = line(midi);
    // Counting commas works here only because the file text holds none. Twenty-three fields is the
    // header's 24 less the DMX column, which the sound line above also leaves off.
    EXPECT_EQ(m.count(',') + 1, 23) << m.constData();
    EXPECT_TRUE(m.endsWith(",0,No,,None,No,,,1\r")) << m.constData();

    CueRecord dmx = SoundCue("lights", "1@255,2@128");
    dmx.kind = "3";
    dmx.speakers = 0;
    // The DMX text holds commas, so it comes quoted as the extra last field.
    EXPECT_TRUE(line(dmx).endsWith(",DVD,None,No,All,,1,\"1@255,2@128\"\r")) << line(dmx).constData();

    CueRecord video = SoundCue("v", "v.mp4;0,10");
    video.kind = "5";
    video.autoAdvance = "9";
    EXPECT_TRUE(line(video).contains(",Scnd V,,No,")) << line(video).constData();
}

TEST_F(CsvExportTest, QuotesInsideFieldsAreDoubled) {
    const QByteArray l = Lines(Export({SoundCue("Say \"Hi\"", "/osc \"x\"")}))[1];
    EXPECT_TRUE(l.startsWith("\"Say \"\"Hi\"\"\",\"/osc \"\"x\"\"\",")) << l.constData();
}

TEST_F(CsvExportTest, TextIsWindows1252) {
    const QByteArray l = Lines(Export({SoundCue("Café", "0")}))[1];
    EXPECT_TRUE(l.startsWith("\"Caf\xE9\"")) << l.toHex().constData();
}

TEST_F(CsvExportTest, SnapshotListsMissingFilesAndChangesNothing) {
    CueFileSnapshot s;
    QString error;
    const QString path = WriteShow("s.cue", {SoundCue("a", "gone.wav"), SoundCue("b", "0")});
    const QByteArray before = nv::test::TempDir::read(path);
    ASSERT_TRUE(ReadCueFileSnapshot(path, s, error));
    // Only cue 1's file is listed as missing; cue b, whose file text is "0", is not listed.
    EXPECT_EQ(s.missingFiles, QStringList({"cue 1: gone.wav"}));
    EXPECT_EQ(nv::test::TempDir::read(path), before);
    EXPECT_TRUE(op.messages().empty());
}

}  // namespace
