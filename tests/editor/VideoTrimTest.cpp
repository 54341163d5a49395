// The video trim window's model: the handles' pixel and percent maths and their drags, the markers
// set from the editor and written back on Close, the preview's position events (loop or pause at
// the end marker) and Set Shape's commands to the video player.
#include <gtest/gtest.h>

#include <vector>

#include "editor/CueEditor.h"
#include "editor/TrimHandles.h"
#include "editor/TrimPreview.h"
#include "editor/VideoTrim.h"
#include "show/CueEditorFields.h"

namespace nv {
namespace {

// Records what the window asks of its preview; the open event is delivered when the test says.
class RecordingPreview : public TrimPreview {
  public:
    void Open(const QString& path) override { opened.push_back(path); }
    void Seek(long long us) override { seeks.push_back(us); }
    void Pause() override { playing = false; }
    void Resume() override { playing = true; }
    void StepFrame() override { ++steps; }
    void Stop() override {
        ++stops;
        playing = false;
    }
    // These are the paths Open was asked for, in order.
    std::vector<QString> opened;
    // Seek targets are in microseconds. Marker values are tenths of a second, so 12 is sought as
    // 1'200'000.
    std::vector<long long> seeks;
    bool playing = false;
    int steps = 0, stops = 0;
};

// These are the left and top of handles 1 to 4, clockwise from the top left.
struct Corners {
    int l1, t1, l2, t2, l3, t3, l4, t4;
};

void ExpectCorners(const TrimHandles& h, const Corners& c) {
    EXPECT_EQ(h.At(1).left, c.l1);
    EXPECT_EQ(h.At(1).top, c.t1);
    EXPECT_EQ(h.At(2).left, c.l2);
    EXPECT_EQ(h.At(2).top, c.t2);
    EXPECT_EQ(h.At(3).left, c.l3);
    EXPECT_EQ(h.At(3).top, c.t3);
    EXPECT_EQ(h.At(4).left, c.l4);
    EXPECT_EQ(h.At(4).top, c.t4);
}

TEST(TrimHandles, PercentToPixelsAndBack) {
    struct Case {
        int width, height;
        int x, y, right, bottom;  // percent in
        Corners corners;
        int outX, outY, outRight, outBottom;  // percent back
    } cases[] = {
        {256, 144, 0, 0, 100, 100, {0, 0, 248, 0, 248, 136, 0, 136}, 0, 0, 100, 100},
        {256, 144, 25, 50, 75, 90, {64, 72, 184, 72, 184, 122, 64, 122}, 25, 50, 75, 90},
        {345, 194, 33, 33, 67, 67, {114, 64, 223, 64, 223, 122, 114, 122}, 33, 33, 67, 67},
        {345, 194, 0, 0, 100, 100, {0, 0, 337, 0, 337, 186, 0, 186}, 0, 0, 100, 100},
        // A rectangle off the screen is brought onto the panel, where its handles can be taken.
        {256, 144, 0, 0, 0, 120, {0, 0, 0, 0, 0, 136, 0, 136}, 0, 0, 3, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.x << "," << c.y << ","
                                        << c.right << "," << c.bottom);
        TrimHandles h;
        h.SetPanel(c.width, c.height);
        h.Place(c.x, c.y, c.right, c.bottom);
        ExpectCorners(h, c.corners);
        EXPECT_EQ(h.XPercent(), c.outX);
        EXPECT_EQ(h.YPercent(), c.outY);
        EXPECT_EQ(h.RightPercent(), c.outRight);
        EXPECT_EQ(h.BottomPercent(), c.outBottom);
    }
}

TEST(TrimHandles, DraggingOneCornerKeepsTheRectangle) {
    struct Case {
        int handle, x, y;
        Corners corners;
        const char* hint;
        int right, bottom;
    } cases[] = {
        // From 25,50,75,90 on 256 x 144: 1 (64,72), 2 (184,72), 3 (184,122), 4 (64,122).
        {1, 30, 20, {30, 20, 184, 20, 184, 122, 30, 122}, "30,20", 75, 90},
        {2, 200, 10, {64, 10, 200, 10, 200, 122, 64, 122}, "200,10", 81, 90},
        {3, 150, 100, {64, 72, 150, 72, 150, 100, 64, 100}, "150,100", 62, 75},
        {4, 10, 130, {10, 72, 184, 72, 184, 130, 10, 130}, "10,130", 75, 96},
        // Past the right and bottom edges handle 3 stops 8 pixels short: the rectangle reaches 100.
        {3, 1000, 1000, {64, 72, 248, 72, 248, 136, 64, 136}, "248,136", 100, 100},
        // Past the left and top edges handle 1 stops at the edge.
        {1, -40, -3, {0, 0, 184, 0, 184, 122, 0, 122}, "0,0", 75, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "handle " << c.handle << " to " << c.x << "," << c.y);
        TrimHandles h;
        h.SetPanel(256, 144);
        h.Place(25, 50, 75, 90);
        // A point 3 pixels inside a handle's top-left corner finds that handle.
        EXPECT_EQ(h.HandleAt(h.At(c.handle).left + 3, h.At(c.handle).top + 3), c.handle);
        h.Press(c.handle);
        // The drag goes halfway first, so it passes through a middle point before reaching the
        // end.
        ASSERT_TRUE(h.Move(c.x / 2, c.y / 2));
        ASSERT_TRUE(h.Move(c.x, c.y));
        EXPECT_TRUE(h.Tick());
        h.Release();
        EXPECT_FALSE(h.Tick()) << "with no drag the timer stops";
        ExpectCorners(h, c.corners);
        EXPECT_EQ(h.Hint(c.handle), c.hint);
        EXPECT_EQ(h.RightPercent(), c.right);
        EXPECT_EQ(h.BottomPercent(), c.bottom);
    }
}

class VideoTrimTest : public ::testing::Test {
  protected:
    // The form, state and preview are declared before trim, so they are built before the
    // references trim keeps to them.
    VideoTrimTest() : trim(form, state, preview) {
        // After the semicolon the file text carries start,stop in tenths of a second, matching
        // starttime and Stoptime.
        form.Edit2 = QStringLiteral("/media/clip.mp4;12,0");
        form.starttime = QStringLiteral("12");
        form.Stoptime = QStringLiteral("0");
        form.Xvpos = form.Yvpos = QStringLiteral("10");
        form.Xvsize = form.Yvsize = QStringLiteral("90");
        // The preview opens while the window waits for it (unless the test holds it back).
        trim.waitUntil = [this](const std::function<bool()>& done, int) {
            if (openWith >= 0) preview.onOpened(openWith);
            return done();
        };
        trim.playerCommand = [this](const QString& c) { commands.push_back(c); };
        trim.onMessage = [this](const QString& title, const QString& text) {
            messages.push_back(title + QLatin1Char('/') + text);
        };
    }
    void OpenTiming() { trim.ShowTiming(QStringLiteral("/media/clip.mp4"), 256, 144); }

    CueEditorFields form;
    EditorState state;
    RecordingPreview preview;
    VideoTrim trim;
    long long openWith = 5'000'000;  // a five-second file
    std::vector<QString> commands, messages;
};

TEST_F(VideoTrimTest, AStopOfZeroPutsTheEndMarkerAtTheFullLength) {
    OpenTiming();
    ASSERT_EQ(preview.opened.size(), 1u);
    // The five-second file gives a length of 50. A stop of 0 puts the end marker there.
    EXPECT_EQ(state.VideoDuration, 50);
    EXPECT_EQ(trim.Duration(), 50);
    EXPECT_EQ(trim.DurationText(), "50");
    EXPECT_EQ(trim.Start(), 12);
    EXPECT_EQ(trim.End(), 50);
    EXPECT_EQ(trim.Position(), 12);
    ASSERT_FALSE(preview.seeks.empty());
    EXPECT_EQ(preview.seeks.back(), 1'200'000) << "the preview waits at the start marker";
    EXPECT_EQ(trim.NowText(), "12");
    EXPECT_TRUE(trim.PlayControlsEnabled());
    EXPECT_FALSE(state.TrimModified);
}

TEST_F(VideoTrimTest, AFileThatDoesNotOpenKeepsThePreviousLength) {
    openWith = -1;
    state.VideoDuration = 30;
    // The end takes only the whole part of "25.5", giving 25, inside the length of 30 kept from
    // before.
    form.Stoptime = QStringLiteral("25.5");
    OpenTiming();
    EXPECT_TRUE(trim.VideoOpened()) << "the window goes on without the preview";
    EXPECT_EQ(trim.Duration(), 30);
    EXPECT_EQ(trim.End(), 25);
}

TEST_F(VideoTrimTest, APreviewThatOpensAfterTheWaitStillSetsTheEndMarker) {
    // A loaded machine: the preview reports its eight seconds only after the window went on.
    struct Case {
        const char* stop;
        int end;
    };
    for (const Case& c : {Case{"0", 80}, Case{"80", 80}, Case{"60", 60}}) {
        SCOPED_TRACE(c.stop);
        openWith = -1;
        state.VideoDuration = 0;
        state.TrimModified = false;
        form.starttime = QStringLiteral("0");
        form.Stoptime = QString::fromLatin1(c.stop);
        OpenTiming();
        EXPECT_EQ(trim.End(), 0) << "nothing known yet";
        // Eight seconds arrive only after the wait has given up. A stop of 0 or 80 then puts the
        // end at 80, and 60 keeps 60.
        preview.onOpened(8'000'000);
        EXPECT_EQ(trim.DurationText(), "80");
        EXPECT_EQ(trim.End(), c.end);
        EXPECT_FALSE(state.TrimModified) << "nothing for the editor to offer to save";
        trim.Close();
        EXPECT_EQ(form.Stoptime, QString::number(c.end));
    }
}

TEST_F(VideoTrimTest, ClosingWithoutAChangeWritesTheTimesButLeavesTheFileText) {
    form.loop = true;
    OpenTiming();
    trim.Close();
    EXPECT_EQ(form.Edit2, "/media/clip.mp4;12,0");
    EXPECT_EQ(form.starttime, "12");
    // Stoptime is written back as the end marker, 50, in place of 0. The file text after the
    // semicolon still reads 12,0.
    EXPECT_EQ(form.Stoptime, "50");
    EXPECT_TRUE(form.loop);
    EXPECT_EQ(form.Xvpos, "10");
    EXPECT_EQ(form.Xvsize, "90");
    EXPECT_EQ(preview.stops, 1);
    EXPECT_TRUE(commands.empty()) << "Set Timing leaves the video player alone";
}

TEST_F(VideoTrimTest, ChangedMarkersAndHandlesAreWrittenOnCloseAndDiscardedOnEscape) {
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "Close" : "Escape");
        // Close rewrites the form, so each pass first resets the fields it checks.
        form.Edit2 = QStringLiteral("/media/clip.mp4;12,0");
        form.starttime = QStringLiteral("12");
        form.Stoptime = QStringLiteral("0");
        form.Xvsize = form.Yvsize = QStringLiteral("90");
        OpenTiming();
        // The start steps from 12 to 13. The end is set to 40 and then stepped back to 39. Handle
        // 3 is dragged far off the panel, which stops it at the edges, so the width and height
        // become 100.
        trim.StepStart(+1);
        trim.SetEnd(40);
        trim.StepEnd(-1);
        trim.PressHandle(3);
        trim.MoveHandle(500, 500);
        trim.TickHandles();
        trim.ReleaseHandles();
        EXPECT_TRUE(state.TrimModified);
        close ? trim.Close() : trim.Discard();
        EXPECT_EQ(form.Edit2, close ? "/media/clip.mp4;13,39" : "/media/clip.mp4;12,0");
        EXPECT_EQ(form.starttime, close ? "13" : "12");
        EXPECT_EQ(form.Stoptime, close ? "39" : "0");
        EXPECT_EQ(form.Xvpos, "10");
        EXPECT_EQ(form.Xvsize, close ? "100" : "90");
        EXPECT_EQ(form.Yvsize, close ? "100" : "90");
        EXPECT_FALSE(trim.Shown());
    }
}

TEST_F(VideoTrimTest, MovingAMarkerPastTheTimelineTakesThePreviewWithIt) {
    OpenTiming();
    // The preview is sought to 3'000'000 µs, the 30 on the timeline.
    trim.SetPosition(30);
    EXPECT_EQ(preview.seeks.back(), 3'000'000);
    // A start marker moved past the position carries the position with it. An end marker moved
    // before it does the same.
    trim.SetStart(35);
    EXPECT_EQ(trim.Position(), 35);
    EXPECT_EQ(preview.seeks.back(), 3'500'000);
    trim.SetEnd(20);
    EXPECT_EQ(trim.Position(), 20);
    EXPECT_EQ(preview.seeks.back(), 2'000'000);
    trim.SetEnd(900);
    EXPECT_EQ(trim.End(), 50) << "no marker beyond the file";
}

TEST_F(VideoTrimTest, WithLoopThePreviewReturnsToTheStartEachTimeItReachesTheEnd) {
    form.Stoptime = QStringLiteral("20");
    form.loop = true;
    OpenTiming();
    trim.Test();
    EXPECT_TRUE(trim.TrimPlaying());
    EXPECT_TRUE(preview.playing);
    int returns = 0;
    for (int round = 0; round < 3; ++round) {
        // Each pass reports from 1.2 s in 40 ms steps up to 2.0 s. Only the report at the 20 end
        // marker seeks back to 1'200'000, so three passes give three returns.
        for (long long at = 1'200'000; at <= 2'000'000; at += 40'000) {
            const std::size_t before = preview.seeks.size();
            trim.PositionReported(at);
            if (preview.seeks.size() > before) {
                EXPECT_EQ(preview.seeks.back(), 1'200'000);
                EXPECT_GE(at, 2'000'000);
                ++returns;
            }
        }
        EXPECT_TRUE(trim.TrimPlaying());
        EXPECT_TRUE(preview.playing);
    }
    EXPECT_EQ(returns, 3);
}

TEST_F(VideoTrimTest, WithoutLoopThePreviewPausesAtTheEndMarker) {
    form.Stoptime = QStringLiteral("20");
    OpenTiming();
    trim.Test();
    trim.PositionReported(1'500'000);
    EXPECT_EQ(trim.Position(), 15);
    EXPECT_EQ(trim.NowText(), "15");
    // 2'010'000 µs is past the end at 20, so the preview pauses and the caption offers Resume.
    trim.PositionReported(2'010'000);
    EXPECT_FALSE(trim.TrimPlaying());
    EXPECT_FALSE(preview.playing);
    EXPECT_EQ(trim.PauseCaption(), "Resume");
    // A seek while paused moves nothing and does not loop.
    const std::size_t seeks = preview.seeks.size();
    trim.PositionReported(2'500'000);
    EXPECT_EQ(preview.seeks.size(), seeks);
    EXPECT_EQ(trim.Position(), 20);
    trim.PauseResume();
    // The ampersand marks the button's keyboard shortcut in Qt.
    EXPECT_EQ(trim.PauseCaption(), "&Pause");
    EXPECT_TRUE(preview.playing);
}

TEST_F(VideoTrimTest, AStepShowsTheNewFrameOnTheTimeline) {
    OpenTiming();
    trim.Step();
    EXPECT_EQ(preview.steps, 1);
    EXPECT_FALSE(trim.TrimPlaying());
    // A late report of the seek before the step, then the step's own.
    trim.PositionReported(1'200'000);
    trim.PositionReported(1'400'000);
    EXPECT_EQ(trim.Position(), 14);
    EXPECT_EQ(trim.NowText(), "14");
    trim.GoPosition(30);
    trim.PositionReported(2'900'000);
    EXPECT_EQ(trim.Position(), 14) << "once the window seeks again, the timeline is the operator's";
}

TEST_F(VideoTrimTest, SetShapeWithoutAPlayedVideoTellsTheOperatorAndDoesNotOpen) {
    // An empty path means no video has been played. ShowShape returns false, shows one message and
    // does not open.
    EXPECT_FALSE(trim.ShowShape(QString(), 345, 194));
    EXPECT_FALSE(trim.Shown());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "No cue selected/Please select a video cue line first.");
}

TEST_F(VideoTrimTest, SetShapeCommandsTheVideoPlayerAndWritesOnlyTheRectangle) {
    int tests = 0;
    trim.editorTest = [&] { ++tests; };
    ASSERT_TRUE(trim.ShowShape(QStringLiteral("/media/clip.mp4"), 345, 194));
    EXPECT_EQ(trim.DurationText(), "0");
    EXPECT_FALSE(trim.Loop());
    // In Set Shape, Pause and Resume are sent to the video player as commands rather than to the
    // preview.
    trim.PauseResume();
    trim.PauseResume();
    trim.PressHandle(1);
    trim.MoveHandle(0, 0);
    trim.TickHandles();
    trim.ReleaseHandles();
    trim.Test();
    EXPECT_EQ(tests, 1);
    // Test writes the dragged top-left corner into the form before calling the editor's test hook
    // once.
    EXPECT_EQ(form.Xvpos, "0") << "the test plays the rectangle as dragged";
    EXPECT_EQ(form.Yvpos, "0");
    trim.Close();
    EXPECT_EQ(commands, (std::vector<QString>{"pause", "resume", "stop"}));
    // Close sends stop and leaves the times and the size alone. Only handle 1 was dragged, so the
    // right and bottom edges, and with them the size, stay at 90.
    EXPECT_EQ(form.Edit2, "/media/clip.mp4;12,0");
    EXPECT_EQ(form.starttime, "12");
    EXPECT_EQ(form.Stoptime, "0");
    EXPECT_EQ(form.Xvsize, "90");
}

}  // namespace
}  // namespace nv
