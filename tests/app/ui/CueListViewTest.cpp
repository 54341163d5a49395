/*
 * Checks the cue list widget against shows that the fixture writes and reads into `cues`. Each
 * test builds a CueListView on `cues.Grid()` and inspects what the view's model reports, the
 * widths and heights the view lays out and stores back into the grid, the signals its mouse
 * handling emits and the pixels it paints. The view follows later reloads of the same grid, so
 * Load may come before or after the view is made.
 */
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "UiTestSupport.h"
#include "app/ui/CueGridModel.h"
#include "app/ui/CueListView.h"
#include "app/ui/StatusPictures.h"
#include "cuelist/CueKind.h"
#include "cuelist/CueListColours.h"
#include "support/Dpi.h"

using namespace nv;
using nv::test::PlainCues;
using nv::test::SoundCue;

namespace {

// Owns the show under test as `cues`; its helpers load records into it and read cells through a
// view's model.
class CueListViewTest : public nv::test::ShowFixture {
  protected:
    // A QApplication must exist before any widget is built, so the constructor makes sure there is
    // one first.
    CueListViewTest() { nv::test::EnsureApplication(); }

    // Writes the records as a show file and reads them back; a failed assertion here ends only
    // this helper, so the calling test carries on.
    void Load(const std::vector<CueRecord>& records) {
        cues.ReadCues(WriteShow(QStringLiteral("view.cue"), records));
        ASSERT_EQ(cues.Grid().RowCount(), int(records.size()));
    }

    // Reads a cell through the view's own model, so the test sees what the view shows rather than
    // what the grid stores.
    QVariant Data(CueListView& view, int row, int col, int role = Qt::DisplayRole) {
        return view.model()->data(view.model()->index(row, col), role);
    }

    // Sends a mouse event to the list the way the window system would.
    void Mouse(CueListView& view, QEvent::Type type, Qt::MouseButton button, int row,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Aims at the centre of the row's cell in the Cue column, a point sure to be inside the
        // row.
        const QRect cell = view.visualRect(view.model()->index(row, 2));
        const QPointF pos = cell.center();
        // A release reports no buttons still held, while a press or double click reports the
        // button it concerns, as window-system events do.
        QMouseEvent e(type, pos, view.viewport()->mapToGlobal(pos), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), mods);
        // Item views take their mouse input on the viewport, so the event goes there and not to
        // the view itself.
        QCoreApplication::sendEvent(view.viewport(), &e);
    }
};

TEST_F(CueListViewTest, ShowsTheRowsAndTextsOfTheLoadedShow) {
    auto records = PlainCues(3);
    records[0].name = QStringLiteral("S1-Overture");
    records[1].hotKey = 3;
    records[1].autoPlay = QStringLiteral("1");
    records[2].name = QStringLiteral("Bows");
    records[2].hotKey = 13;
    Load(records);

    CueListView view(cues.Grid());
    ASSERT_EQ(view.model()->rowCount(), 3);
    EXPECT_EQ(view.model()->columnCount(), 6);
    EXPECT_EQ(Data(view, 0, 0).toString(), "1");
    EXPECT_EQ(Data(view, 2, 0).toString(), "3");
    EXPECT_EQ(Data(view, 0, 2).toString(), "S1-Overture");
    EXPECT_EQ(Data(view, 1, 5).toString(), "F3");
    EXPECT_EQ(Data(view, 2, 5).toString(), "k");
    EXPECT_EQ(Data(view, 1, 5, CueGridModel::PictureRole).toInt(), 4) << "auto play";
    EXPECT_EQ(Data(view, 0, 5, CueGridModel::PictureRole).toInt(), 2) << "control cue";
    // Masking with 0xFFFFFF drops the alpha, so only the RGB value is compared with
    // KindStripColor's result.
    EXPECT_EQ(Data(view, 1, 1, Qt::BackgroundRole).value<QColor>().rgb() & 0xFFFFFF,
              KindStripColor(QStringLiteral("2"), QStringLiteral("0")))
        << "colour strip";
    for (int col = 0; col < 6; ++col) {
        // The number, Played, Left and Key columns are centred; the colour strip and the cue name
        // sit at the left.
        const bool centred = col == 0 || col == 3 || col == 4 || col == 5;
        EXPECT_EQ(Data(view, 0, col, Qt::TextAlignmentRole).toInt(),
                  centred ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter))
            << col;
    }
    // Column headers say what each column holds; rows carry their number in the first column.
    EXPECT_FALSE(view.horizontalHeader()->isHidden());
    QStringList headers;
    for (int col = 0; col < 6; ++col)
        headers << view.model()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, (QStringList{"#", "", "Cue", "Played", "Left", "Key"}));
    EXPECT_TRUE(view.verticalHeader()->isHidden());
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // A reload with more rows reaches the view; a repaint keeps its selection.
    Load(PlainCues(5));
    // The view was made on the three-row show, so five rows here show that a reload after
    // construction reaches it.
    EXPECT_EQ(view.model()->rowCount(), 5);
    view.SelectRow(2);
    CueListColours colours(cues);
    // The colour change comes between selecting row 2 and reading it back, so the check covers the
    // selection outliving a colour change.
    colours.SetColor(ListColours::Dark, 15790320, 0);
    EXPECT_EQ(view.Row(), 2);
    EXPECT_EQ(Data(view, 4, 2, Qt::BackgroundRole).value<QColor>(), QColor(0xA0, 0xA0, 0xA0));
    // ColorLines(4) gives row 4 a background of its own, read here in its Played cell.
    colours.ColorLines(4);
    EXPECT_EQ(Data(view, 4, 3, Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xFB, 0xF0));
}

TEST_F(CueListViewTest, NameColumnShrinksByTheScrollBarWhenTheRowsOverflow) {
    CueListView view(cues.Grid());
    view.resize(600, 300);
    view.show();
    // The metrics are held by reference, so each later check sees what the view wrote after the
    // latest load or toggle.
    const GridMetrics& m = cues.Grid().metrics;
    const QFontMetrics fm(view.font());
    EXPECT_EQ(m.listWidth, 600);
    EXPECT_EQ(m.listHeight, 300);
    // The line-number and time columns are sized to sample digit strings in the view's font, not
    // to fixed pixel counts.
    EXPECT_EQ(m.lineNumberWidth, fm.horizontalAdvance("8888"));
    EXPECT_EQ(m.timeColumns[0], fm.horizontalAdvance("888888"));
    // The key column takes the wider of three W's and the "F12" label plus 2 + 16 pixels.
    EXPECT_EQ(m.timeColumns[2], std::max(fm.horizontalAdvance("WWW"), fm.horizontalAdvance("F12") + 2 + 16))
        << "the hot key label fits beside its picture";
    EXPECT_GT(m.scrollBarWidth, 0);

    struct Case {
        int rows;
        bool hidden;
        bool overflow;
    };
    // Each row count is tried with line numbers shown and hidden, so hiding column 0 must hand its
    // width back to the name column.
    const Case cases[] = {{3, false, false}, {40, false, true}, {3, true, false}, {40, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, line numbers hidden " << c.hidden);
        Load(PlainCues(c.rows));
        view.SetLineNumbersHidden(c.hidden);
        const int others = m.timeColumns[0] + m.timeColumns[1] + m.timeColumns[2];
        // With 3 rows and line numbers shown, the name column gets 600 − 17 − lineNumberWidth −
        // the three time columns; the 40-row cases also lose the scroll bar width.
        const int expected =
            600 - 17 - (c.hidden ? 0 : m.lineNumberWidth) - others - (c.overflow ? m.scrollBarWidth : 0);
        EXPECT_EQ(view.columnWidth(2), expected);
        // The view stores the width it chose in the grid as well, and both must agree.
        EXPECT_EQ(cues.Grid().columnWidths[2], expected);
        EXPECT_EQ(view.isColumnHidden(0), c.hidden);
        EXPECT_EQ(view.columnWidth(1), 12);
        EXPECT_EQ(view.columnWidth(5), m.timeColumns[2]);
    }
}

TEST_F(CueListViewTest, RowHeightFollowsTheFontAndTheScreenDensity) {
    CueListView view(cues.Grid());
    struct Case {
        int dpi;
        int fontPixels;
        int rowHeight;
    };
    // The same 10-pixel font gives rows one and a half times as tall at 144 dpi as at 96 dpi (24
    // against 36); larger fonts give taller rows at either density.
    const Case cases[] = {{96, 10, 24}, {96, 30, 54}, {144, 10, 36}, {144, 25, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, font " << c.fontPixels << " px");
        view.SetDpi(c.dpi);
        QFont f = view.font();
        f.setPixelSize(c.fontPixels);
        view.SetListFont(f);
        EXPECT_EQ(view.DefaultRowHeight(), c.rowHeight);
        EXPECT_EQ(cues.Grid().metrics.defaultRowHeight, c.rowHeight);
        EXPECT_EQ(view.verticalHeader()->defaultSectionSize(), c.rowHeight);
        // The line-number width is measured again after each font change and matches GetTextWidth.
        EXPECT_EQ(cues.Grid().metrics.lineNumberWidth, view.GetTextWidth("8888"));
    }
    // This is checked once, after the loop has left the view at 144 dpi with a 25-pixel font.
    EXPECT_EQ(view.Pictures().Size(), 24);
}

TEST_F(CueListViewTest, ClicksBecomeSignalsWithTheRow) {
    Load(PlainCues(4));
    CueListView view(cues.Grid());
    view.resize(500, 300);
    std::vector<QString> got;
    QObject::connect(&view, &CueListView::rowClicked,
                     [&](int r) { got.push_back(QStringLiteral("click %1").arg(r)); });
    QObject::connect(&view, &CueListView::shiftClicked,
                     [&](int r) { got.push_back(QStringLiteral("shift %1").arg(r)); });
    QObject::connect(&view, &CueListView::rowDoubleClicked,
                     [&](int r) { got.push_back(QStringLiteral("double %1").arg(r)); });
    QObject::connect(&view, &CueListView::rowRightClicked, [&](int r, bool shift) {
        got.push_back(QStringLiteral("right %1 %2").arg(r).arg(shift));
    });

    Mouse(view, QEvent::MouseButtonPress, Qt::LeftButton, 1);
    Mouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, 1);
    EXPECT_EQ(view.Row(), 1);
    // A Shift click emits shiftClicked alone, with no rowClicked for the same row.
    Mouse(view, QEvent::MouseButtonPress, Qt::LeftButton, 3, Qt::ShiftModifier);
    Mouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, 3, Qt::ShiftModifier);
    Mouse(view, QEvent::MouseButtonPress, Qt::LeftButton, 2);
    Mouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, 2);
    // The press and release on row 2 have already given "click 2"; the double click adds "double
    // 2", and its closing release adds nothing.
    Mouse(view, QEvent::MouseButtonDblClick, Qt::LeftButton, 2);
    Mouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, 2);
    Mouse(view, QEvent::MouseButtonPress, Qt::RightButton, 0);
    // Only the release holds Shift, yet the signal reports shift as true, so the flag follows the
    // release's modifiers.
    Mouse(view, QEvent::MouseButtonRelease, Qt::RightButton, 0, Qt::ShiftModifier);

    const std::vector<QString> expected{"click 1", "shift 3", "click 2", "double 2", "right 0 1"};
    EXPECT_EQ(got, expected);
    // A right click also moves the selection to its row.
    EXPECT_EQ(view.Row(), 0);
}

TEST_F(CueListViewTest, WheelScrollsOneRowWithoutChangingTheSelection) {
    Load(PlainCues(60));
    CueListView view(cues.Grid());
    view.resize(400, 200);
    view.show();
    view.SelectRow(0);
    // Each 120-unit step is one notch: two notches down and one up leave the list one row down,
    // while the selection on row 0 stays.
    for (int dy : {-120, -120, 120}) {
        QWheelEvent e(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, dy),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &e);
    }
    EXPECT_EQ(view.TopRow(), 1);
    EXPECT_EQ(view.Row(), 0);
}

// Renders the list and reads the colour in the middle of an empty cell.
QColor CellPixel(CueListView& view, int row, int col) {
    // grab() renders the viewport into a pixmap, so the colour read is what painting produced.
    const QImage image = view.viewport()->grab().toImage();
    const QRect cell = view.visualRect(view.model()->index(row, col));
    return image.pixelColor(cell.center());
}

TEST_F(CueListViewTest, DrawsTheCellColoursButNotTheSelection) {
    Load(PlainCues(3));
    CueListView view(cues.Grid());
    view.resize(500, 200);
    view.SetListBackground(0x123456);
    // Cell takes the column first, so this colours column 3 of row 1, the cell read below;
    // Changed(3, 1) then announces the edit to the grid.
    cues.Grid().Cell(3, 1).background = 0xFF0000;
    cues.Grid().Changed(3, 1);
    // Row 1 is selected, yet the checks below expect each cell's own colour, so no selection
    // colour may cover it.
    view.SelectRow(1);
    view.show();

    EXPECT_EQ(CellPixel(view, 1, 3), QColor(0xFF, 0x00, 0x00)) << "selected, yet its own colour";
    EXPECT_EQ(CellPixel(view, 1, 4), QColor(0x12, 0x34, 0x56)) << "no colour of its own: the list's";
    EXPECT_EQ(CellPixel(view, 0, 1).rgb() & 0xFFFFFF,
              KindStripColor(QStringLiteral("2"), QStringLiteral("0")));
}

TEST_F(CueListViewTest, StatusPictureIsDrawnInTheStatusColumn) {
    auto records = PlainCues(2);
    records[1].file = QStringLiteral("missing-is-fine.wav");
    records[1].kind = QStringLiteral("9");  // an OSC cue: no file check, no picture
    Load(records);
    CueListView view(cues.Grid());
    view.resize(500, 200);
    view.SetListBackground(0xFFFFFF);
    view.show();
    const QImage image = view.viewport()->grab().toImage();
    auto nonBackground = [&](int row) {
        // The cell is shrunk by one pixel on each side, so its edge pixels stay out of the count.
        const QRect cell = view.visualRect(view.model()->index(row, 5)).adjusted(1, 1, -1, -1);
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                count += image.pixelColor(x, y) != QColor(Qt::white);
        return count;
    };
    EXPECT_EQ(Data(view, 0, 5, CueGridModel::PictureRole).toInt(), 2);
    EXPECT_EQ(Data(view, 1, 5, CueGridModel::PictureRole).toInt(), -1);
    // The row with picture 2 must paint more than a few pixels, and the row with picture -1 must
    // leave its cell all white.
    EXPECT_GT(nonBackground(0), 10);
    EXPECT_EQ(nonBackground(1), 0);
}

}  // namespace
