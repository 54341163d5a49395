// The waveform window's model: the envelope scan against a file whose level steps, and the section
// maths from pixels to seconds and back.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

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

TEST(WaveformScan, ShortFilesFillFewerColumnsAndBadFilesNone) {
    test::TempDir dir;
    const QString path = dir.file("short.wav");
    test::WriteTone(path, 0.5, 16384);
    WaveformScan scan;
    ASSERT_TRUE(scan.Start(path, 476, 0.02));
    ASSERT_TRUE(WaitDone(scan));
    EXPECT_EQ(scan.Filled(), 25);
    EXPECT_GT(scan.Left(24), 16000);
    EXPECT_EQ(scan.Left(25), 0) << "past the file the box stays flat";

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
    } const cases[] = {{0, 0.0}, {1, 125.6 / 476}, {238, 62.8}, {476, 125.6}, {-5, 0.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(plot.SecondsAt(c.x), c.seconds, 1e-9) << c.x;
        if (c.x >= 0) EXPECT_EQ(plot.XOf(c.seconds), c.x) << c.x;
    }

    // A short file: 20 ms a pixel at least, so it covers fewer columns than the box.
    plot.Open(3.0, 476, 0.5, 2.0);
    EXPECT_DOUBLE_EQ(plot.SecondsPerPixel(), 0.02);
    EXPECT_EQ(plot.Columns(), 150);
    EXPECT_EQ(plot.XOf(0.5), 25);
    EXPECT_EQ(plot.LengthText(), "<1.50>");
    EXPECT_EQ(WaveformPlot::SecondsText(2), "2.00");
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
    EXPECT_NEAR(plot.Start(), 10.005 / 476, 1e-12);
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
