// The waveform window's model: the envelope scan against a file whose level steps, and the section
// maths from pixels to seconds and back.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <cmath>

#include "TempDir.h"
#include "TestShowFiles.h"
#include "editor/WaveformPlot.h"
#include "editor/WaveformScan.h"

namespace nv {
namespace {

bool WaitDone(const WaveformScan& scan) {
    QElapsedTimer t;
    t.start();
    while (!scan.Done() && t.elapsed() < 20000)
        QThread::msleep(5);
    return scan.Done();
}

TEST(WaveformScan, ColumnsFollowTheFilesLevelStep) {
    test::TempDir dir;
    const QString path = dir.file("step.wav");
    // One second at a tenth of full scale, then one second at eight tenths.
    test::WriteWav(path, 2.0, 2, [](std::uint32_t i) { return std::int16_t(i < 44100 ? 3277 : 26214); });
    WaveformScan scan;
    ASSERT_TRUE(scan.Start(path, 100, 0.02));
    ASSERT_TRUE(WaitDone(scan));
    EXPECT_EQ(scan.Filled(), 100);
    for (int x = 0; x < 100; ++x)
        EXPECT_GT(scan.Left(x), 3000) << "no column of a steady tone is left empty: " << x;
    for (int x : {0, 10, 48})
        EXPECT_NEAR(scan.Left(x), 3277, 40) << "column " << x;
    for (int x : {51, 75, 99}) {
        EXPECT_NEAR(scan.Left(x), 26214, 40) << "column " << x;
        EXPECT_NEAR(scan.Right(x), 26214, 40) << "column " << x;
    }
}

// However short the file, its envelope is spread over every column of the box: columns narrower
// than a 20 ms step, and columns narrower than a sample, each take the part of the file they cover.
TEST(WaveformScan, ShortFilesFillEveryColumnAndBadFilesNone) {
    test::TempDir dir;
    struct Case {
        const char* name;
        double seconds;
        int columns;
    } const cases[] = {
        {"three seconds", 3.0, 476},          // 6.3 ms a column
        {"half a second", 0.5, 476},          // 1.05 ms a column
        {"200 samples", 200.0 / 44100, 476},  // less than a sample a column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name) + QStringLiteral(".wav"));
        test::WriteTone(path, c.seconds, 16384);
        const double frames = std::floor(c.seconds * test::kTestRate);
        WaveformScan scan;
        ASSERT_TRUE(scan.Start(path, c.columns, frames / test::kTestRate / c.columns));
        ASSERT_TRUE(WaitDone(scan));
        EXPECT_EQ(scan.Filled(), c.columns);
        int empty = 0;
        for (int x = 0; x < c.columns; ++x)
            empty += scan.Left(x) < 16000 || scan.Right(x) < 16000;
        EXPECT_EQ(empty, 0) << "columns of a steady tone left flat";
    }

    // A level step at 0.3 s of a 0.6 s file over 60 columns: the step falls on a column's edge and
    // neither column takes the other's level.
    const QString step = dir.file("edge.wav");
    test::WriteWav(step, 0.6, 2, [](std::uint32_t i) { return std::int16_t(i < 13230 ? 3277 : 26214); });
    WaveformScan edge;
    ASSERT_TRUE(edge.Start(step, 60, 0.01));
    ASSERT_TRUE(WaitDone(edge));
    EXPECT_NEAR(edge.Left(29), 3277, 40);
    EXPECT_NEAR(edge.Left(30), 26214, 40);

    const QString empty = dir.write("empty.wav", QByteArray());
    const QString text = dir.write("notes.wav", "not a sound at all");
    for (const QString& bad : {empty, text, dir.file("missing.wav")}) {
        WaveformScan none;
        EXPECT_FALSE(none.Start(bad, 476, 0.02)) << bad.toStdString();
        EXPECT_TRUE(none.Done());
        EXPECT_EQ(none.Filled(), 0);
    }

    // Stopped in the middle of a long file: the thread ends at once, nothing is left running.
    const QString longer = dir.file("long.wav");
    test::WriteTone(longer, 60, 1000);
    WaveformScan cut;
    ASSERT_TRUE(cut.Start(longer, 476, 60.0 / 476));
    cut.Stop();
    EXPECT_LE(cut.Filled(), 476);
}

TEST(WaveformPlot, PixelsAndSeconds) {
    WaveformPlot plot;
    // A 125.6 s file over 476 pixels.
    plot.Open(125.6, 476, 0, 0);
    EXPECT_DOUBLE_EQ(plot.Stop(), 125.6) << "an empty stop stands for the end";
    EXPECT_NEAR(plot.SecondsPerPixel(), 125.6 / 476, 1e-12);
    EXPECT_EQ(plot.Columns(), 476);
    struct Case {
        int x;
        double seconds;
    } const cases[] = {{0, 0.0}, {1, 125.6 / 476}, {238, 62.8}, {474, 125.6 * 474 / 476}};
    for (const Case& c : cases) {
        EXPECT_NEAR(plot.SecondsAt(c.x), c.seconds, 1e-9) << c.x;
        EXPECT_EQ(plot.XOf(c.seconds), c.x) << c.x;
    }
    // The ends of the box: the file's end is on its last column, never past it, and a press at the
    // right edge (or beyond, while dragging) reaches the end.
    EXPECT_EQ(plot.XOf(125.6), 475);
    EXPECT_EQ(plot.XOf(200.0), 475);
    EXPECT_EQ(plot.XOf(-3.0), 0);
    EXPECT_DOUBLE_EQ(plot.SecondsAt(475), 125.6);
    EXPECT_DOUBLE_EQ(plot.SecondsAt(600), 125.6);
    EXPECT_DOUBLE_EQ(plot.SecondsAt(-5), 0.0);

    // A short file fills the box as well; its steps are hundredths, the finest time the editor keeps.
    plot.Open(3.0, 476, 0.5, 2.0);
    EXPECT_DOUBLE_EQ(plot.SecondsPerPixel(), 3.0 / 476);
    EXPECT_EQ(plot.Columns(), 476);
    EXPECT_EQ(plot.XOf(0.5), 79);
    EXPECT_EQ(plot.XOf(3.0), 475);
    EXPECT_DOUBLE_EQ(plot.StepSeconds(), 0.01);
    EXPECT_EQ(plot.LengthText(), "<1.50>");
    plot.StepStop(+1);
    EXPECT_EQ(WaveformPlot::SecondsText(plot.Stop()), "2.01");
    EXPECT_EQ(WaveformPlot::SecondsText(2), "2.00");

    // An empty file has nothing to draw and nowhere to go.
    plot.Open(0.0, 476, 0, 0);
    EXPECT_EQ(plot.Columns(), 0);
    EXPECT_EQ(plot.XOf(1.0), 0);
    EXPECT_DOUBLE_EQ(plot.Stop(), 0.0);
}

TEST(WaveformPlot, TheSectionNeverCrossesItselfOrTheEnd) {
    WaveformPlot plot;
    std::vector<double> startsWritten, stopsChanged;
    plot.onStartWritten = [&](double s) { startsWritten.push_back(s); };
    plot.onStopChanged = [&](double s) { stopsChanged.push_back(s); };
    plot.Open(10.005, 476, 1.0, 4.0);  // 0.021 s a pixel
    EXPECT_FALSE(plot.Modified());

    plot.Press(400, false);  // dragging the start past the stop leaves it at the stop
    plot.Move(450);
    plot.Release();
    EXPECT_DOUBLE_EQ(plot.Start(), 4.0);
    EXPECT_TRUE(plot.Modified());
    ASSERT_EQ(startsWritten.size(), 2u) << "the mouse writes the start into the editor at once";

    plot.Press(-20, false);
    plot.Release();
    EXPECT_DOUBLE_EQ(plot.Start(), 0.0);
    plot.StepStart(-1);
    EXPECT_DOUBLE_EQ(plot.Start(), 0.0);
    plot.StepStart(+1);
    EXPECT_NEAR(plot.Start(), 10.005 / 476, 1e-12) << "a pixel, coarser than a hundredth";
    EXPECT_EQ(startsWritten.size(), 3u) << "the step buttons leave the editor's start for the close";

    plot.Press(10000, true);  // the stop goes no further than the end, cut to hundredths
    plot.Release();
    EXPECT_DOUBLE_EQ(plot.Stop(), 10.0);
    plot.StepStop(+1);
    EXPECT_DOUBLE_EQ(plot.Stop(), 10.0);
    plot.Press(0, true);  // nor before the start
    plot.Release();
    EXPECT_DOUBLE_EQ(plot.Stop(), plot.Start());
    EXPECT_EQ(stopsChanged.size(), 3u) << "every stop change reaches the editor";
    EXPECT_EQ(plot.LengthText(), "<0.00>");
}

}  // namespace
}  // namespace nv
