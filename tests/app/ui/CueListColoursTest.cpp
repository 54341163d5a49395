/*
 * Tests how CueListColours paints the cue grid from each cue's own colours under the Light, Dark
 * and Black schemes, and how its highlight and group painting change rows and restore them. Each
 * test loads a show into the fixture's cues and calls SetColor to pick a scheme. It then reads
 * back the background and foreground of grid cells 2 to 5. SetColor comes before ColorLines and
 * PaintGroup, whose results are compared with the colours it leaves. Cue colours go in as Windows
 * 0x00BBGGRR values and come out of the grid with red and blue swapped, so red 0x0000FF reads
 * 0xFF0000.
 */
#include <array>
#include <optional>

#include "UiTestSupport.h"
#include "cuelist/CueListColours.h"

using namespace nv;
using nv::test::PlainCues;

namespace {

using Opt = std::optional<std::uint32_t>;
constexpr std::int32_t kBgndColor = 15790320;  // the default background of new cues, 0xF0F0F0
// kClock comes back unchanged as the fifth window colour of every scheme.
constexpr std::uint32_t kClock = 0x00C000;
// kNone expects a cell with no colour of its own.
constexpr Opt kNone = std::nullopt;

class CueListColoursTest : public nv::test::ShowFixture {
  protected:
    // Rows: 0 default background, black text; 1 red on white text; 2 maroon text on maroon;
    // 3 white text on white; 4 navy text on green. Colours are Windows values (0x00BBGGRR).
    void LoadColouredShow() {
        auto records = PlainCues(5);
        records[1].backColor = 0x0000FF;
        records[1].textColor = 0xFFFFFF;
        records[2].backColor = records[2].textColor = 0x000080;
        records[3].backColor = records[3].textColor = 0xFFFFFF;
        records[4].backColor = 0x00FF00;
        records[4].textColor = 0x800000;
        cues.ReadCues(WriteShow("colours.cue", records));
        ASSERT_EQ(cues.Grid().RowCount(), 5);
    }

    // Returns cells 2 to 5 of a row as indexes 0 to 3. No other column is checked.
    std::array<Opt, 4> Backgrounds(int row) const {
        std::array<Opt, 4> out;
        for (int col = 2; col <= 5; ++col)
            out[col - 2] = cues.Grid().Cell(col, row).background;
        return out;
    }
    std::array<Opt, 4> Foregrounds(int row) const {
        std::array<Opt, 4> out;
        for (int col = 2; col <= 5; ++col)
            out[col - 2] = cues.Grid().Cell(col, row).foreground;
        return out;
    }

    CueListColours colours{cues};
};

struct RowCase {
    ListColours scheme;
    int row;
    std::array<Opt, 4> background;  // cells 2..5
    std::array<Opt, 4> foreground;
    // why goes into the trace to name the rule that the case checks.
    const char* why;
};

TEST_F(CueListColoursTest, EverySchemePaintsTheRowsFromTheirColours) {
    LoadColouredShow();
    const std::uint32_t face = SysColor::ButtonFace, shadow = SysColor::ButtonShadow, cream = SysColor::Cream;
    // In Light and Dark, column 3 keeps no foreground. Light leaves column 5 uncoloured, and Dark
    // colours it as well. Black paints every cell black and sets the text colour in all four
    // cells.
    const RowCase cases[] = {
        {ListColours::Light,
         0,
         {face, face, face, kNone},
         {0, kNone, 0, kNone},
         "default background is face"},
        {ListColours::Light,
         1,
         {0xFF0000, 0xFF0000, 0xFF0000, kNone},
         {0xFFFFFF, kNone, 0xFFFFFF, kNone},
         "own"},
        {ListColours::Light,
         2,
         {0x800000, 0x800000, 0x800000, kNone},
         {0x000100, kNone, 0x800100, kNone},
         "text equal to background: text + background, then background + new text"},
        {ListColours::Light,
         3,
         {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, kNone},
         {0, kNone, 0, kNone},
         "white on white has no sum colour: the opposite colour reads"},
        {ListColours::Light,
         4,
         {0x00FF00, 0x00FF00, 0x00FF00, kNone},
         {0x000080, kNone, 0x000080, kNone},
         ""},
        {ListColours::Dark,
         0,
         {shadow, shadow, shadow, shadow},
         {0, kNone, 0, 0},
         "default background is shadow"},
        {ListColours::Dark,
         1,
         {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000},
         {0xFFFFFF, kNone, 0xFFFFFF, 0xFFFFFF},
         ""},
        {ListColours::Dark,
         2,
         {0x800000, 0x800000, 0x800000, 0x800000},
         {0x000100, kNone, 0x800100, 0x800000},
         "cell 5 keeps the cue's text colour"},
        {ListColours::Black, 0, {0, 0, 0, 0}, {cream, cream, cream, cream}, "black text would vanish: cream"},
        {ListColours::Black, 1, {0, 0, 0, 0}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, ""},
        {ListColours::Black, 4, {0, 0, 0, 0}, {0x000080, 0x000080, 0x000080, 0x000080}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << int(c.scheme) << " row " << c.row << ": " << c.why);
        // SetColor runs for every case, even when the scheme repeats, so each case reads a freshly
        // painted grid.
        colours.SetColor(c.scheme, kBgndColor, kClock);
        EXPECT_EQ(colours.Scheme(), c.scheme);
        EXPECT_EQ(Backgrounds(c.row), c.background);
        EXPECT_EQ(Foregrounds(c.row), c.foreground);
    }
}

TEST_F(CueListColoursTest, SwitchingFromBlackToLightRepaintsEveryRow) {
    LoadColouredShow();
    colours.SetColor(ListColours::Black, kBgndColor, kClock);
    // A show whose new cues default to red: red rows blend into the list, the grey row keeps its
    // own colour.
    const std::int32_t redDefault = 0x0000FF;
    colours.SetColor(ListColours::Light, redDefault, kClock);
    // Row 0 no longer matches the red default, so it keeps 0xF0F0F0. Row 1 matches it and takes
    // the face colour.
    const std::array<std::uint32_t, 5> expected{0xF0F0F0, SysColor::ButtonFace, 0x800000, 0xFFFFFF, 0x00FF00};
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Backgrounds(row), (std::array<Opt, 4>{expected[row], expected[row], expected[row], kNone}));
        EXPECT_EQ(cues.Grid().Cell(3, row).foreground, kNone) << "no cream left over from Black";
    }
}

TEST_F(CueListColoursTest, ColourCellsThatAreNoNumberFallBackToTheSchemeBackground) {
    LoadColouredShow();
    // A colour cell that is not a number ("red") or is empty falls back to the scheme's
    // background. The text colour "x" leaves the foreground unset in Dark but gives cream in
    // Black.
    cues.Table()[CueCol::BackColor][1] = QStringLiteral("red");
    cues.Table()[CueCol::BackColor][4] = QString();
    cues.Table()[CueCol::TextColor][4] = QStringLiteral("x");
    colours.SetColor(ListColours::Dark, kBgndColor, kClock);
    EXPECT_EQ(cues.Grid().Cell(2, 1).background, SysColor::ButtonShadow);
    EXPECT_EQ(cues.Grid().Cell(2, 4).background, SysColor::ButtonShadow);
    EXPECT_EQ(cues.Grid().Cell(2, 4).foreground, kNone) << "the list's own text colour";
    colours.SetColor(ListColours::Black, kBgndColor, kClock);
    EXPECT_EQ(cues.Grid().Cell(2, 4).foreground, SysColor::Cream);
}

TEST_F(CueListColoursTest, WindowColoursFollowTheScheme) {
    struct Case {
        ListColours scheme;
        ListWindowColours expected;
    };
    const Case cases[] = {
        {ListColours::Light, {0xF0F0F0, 0xF0F0F0, 0x000000, 0x000000, kClock, 0xF0F0F0}},
        {ListColours::Dark, {0xA0A0A0, 0xA0A0A0, 0x000000, 0x000000, kClock, 0xA0A0A0}},
        {ListColours::Black, {0x000000, 0x000000, 0xFFFFFF, 0xFFFBF0, kClock, 0x6D6D6D}},
    };
    LoadColouredShow();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.scheme));
        // SetColor returns the same window colours as the static WindowColours does for that
        // scheme and clock.
        EXPECT_EQ(colours.SetColor(c.scheme, kBgndColor, kClock), c.expected);
        EXPECT_EQ(CueListColours::WindowColours(c.scheme, kClock), c.expected);
    }
}

TEST_F(CueListColoursTest, HighlightMovesAndGivesTheRowItsColoursBack) {
    LoadColouredShow();
    const struct {
        ListColours scheme;
        std::uint32_t highlight;
    } cases[] = {{ListColours::Light, SysColor::Cream},
                 {ListColours::Dark, SysColor::Cream},
                 {ListColours::Black, SysColor::Gray}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.scheme));
        colours.SetColor(c.scheme, kBgndColor, kClock);
        // ResetHighlight runs first, so the saved rows are their painted colours and not a
        // highlight.
        colours.ResetHighlight();
        const auto row1 = Backgrounds(1);
        const auto row3 = Backgrounds(3);

        // ColorLines lights all four cells of the row in the scheme's highlight. It records the
        // row and the former background of its first cell.
        colours.ColorLines(1);
        EXPECT_EQ(cues.HighlightRow, 1);
        EXPECT_EQ(cues.HighlightColor, row1[0]);
        EXPECT_EQ(Backgrounds(1), (std::array<Opt, 4>{c.highlight, c.highlight, c.highlight, c.highlight}));

        // Moving on restores row 1 exactly, including the cells that the scheme left unset.
        colours.ColorLines(3);
        EXPECT_EQ(Backgrounds(1), row1) << "cells the scheme left alone stay alone";
        EXPECT_EQ(cues.HighlightRow, 3);
        EXPECT_EQ(cues.HighlightColor, row3[0]);
        EXPECT_EQ(Backgrounds(3)[0], c.highlight);

        colours.ColorLines(3);
        EXPECT_EQ(Backgrounds(3)[0], c.highlight) << "selecting the same row again keeps it lit";
        colours.ColorLines(0);
        EXPECT_EQ(Backgrounds(3), row3);
    }
}

TEST_F(CueListColoursTest, FirstHighlightAfterStartKeepsTheRowsOwnColour) {
    LoadColouredShow();
    // HighlightRow is set before SetColor, as if left over from startup. ResetHighlight then
    // records the face colour, not row 1's red.
    cues.HighlightRow = 1;
    colours.SetColor(ListColours::Light, kBgndColor, kClock);
    colours.ResetHighlight();
    EXPECT_EQ(cues.HighlightColor, SysColor::ButtonFace);
    // Lighting row 1 and then moving to row 2 must give row 1 its red back, not the face colour
    // recorded before.
    colours.ColorLines(1);
    colours.ColorLines(2);
    EXPECT_EQ(cues.Grid().Cell(2, 1).background, 0xFF0000u) << "the red row stays red";
}

TEST_F(CueListColoursTest, ChangingTheSchemeKeepsTheHighlight) {
    LoadColouredShow();
    colours.SetColor(ListColours::Light, kBgndColor, kClock);
    colours.ColorLines(4);
    // Switching to Black while row 4 is lit keeps it lit in gray and changes the saved colour to
    // black, so unlighting gives row 4 Black's all-black cells.
    colours.SetColor(ListColours::Black, kBgndColor, kClock);
    EXPECT_EQ(Backgrounds(4)[0], SysColor::Gray);
    EXPECT_EQ(cues.HighlightColor, SysColor::Black);
    colours.ColorLines(0);
    EXPECT_EQ(Backgrounds(4), (std::array<Opt, 4>{0u, 0u, 0u, 0u}));
}

TEST_F(CueListColoursTest, GroupOf24RowsIsPaintedSilverAndRestoredByTheNextHighlight) {
    cues.ReadCues(WriteShow("group.cue", PlainCues(30)));
    cues.Table()[CueCol::BackColor][10] = QString::number(0x0000FF);  // one red row inside the group
    colours.SetColor(ListColours::Dark, kBgndColor, kClock);
    colours.ResetHighlight();
    // Row 3 is lit before the group is painted, so the snapshot below holds it lit.
    colours.ColorLines(3);
    std::vector<std::array<Opt, 4>> before;
    for (int row = 0; row < 30; ++row)
        before.push_back(Backgrounds(row));

    // The ends may come in either order: (26, 3) here and (2, 40) below both give the lower row as
    // GroupFirst. Rows 3 to 26 inclusive make 24 rows.
    colours.PaintGroup(26, 3);
    ASSERT_TRUE(colours.GroupPainted());
    EXPECT_EQ(colours.GroupFirst(), 3);
    EXPECT_EQ(colours.GroupLast(), 26);
    int silverRows = 0;
    for (int row = 0; row < 30; ++row) {
        const bool silver = Backgrounds(row) == std::array<Opt, 4>{SysColor::Silver, SysColor::Silver,
                                                                   SysColor::Silver, SysColor::Silver};
        EXPECT_EQ(silver, row >= 3 && row <= 26) << row;
        silverRows += silver;
    }
    EXPECT_EQ(silverRows, 24);

    // Lighting row 27 clears the group. Every row returns to its snapshot except row 3, which has
    // lost its highlight and shows plain shadow. Red row 10 stays red, and row 27 lights cream.
    colours.ColorLines(27);
    EXPECT_FALSE(colours.GroupPainted());
    const std::array<Opt, 4> unlit{SysColor::ButtonShadow, SysColor::ButtonShadow, SysColor::ButtonShadow,
                                   SysColor::ButtonShadow};
    for (int row = 0; row < 27; ++row)
        EXPECT_EQ(Backgrounds(row), row == 3 ? unlit : before[row]) << row;
    EXPECT_EQ(Backgrounds(10)[0], 0xFF0000u);
    EXPECT_EQ(Backgrounds(27)[0], SysColor::Cream);
}

TEST_F(CueListColoursTest, GroupRangeIsClippedToTheList) {
    cues.ReadCues(WriteShow("small.cue", PlainCues(4)));
    colours.SetColor(ListColours::Light, kBgndColor, kClock);
    // Row 40 is past the end, so the group stops at row 3, the last of four.
    colours.PaintGroup(2, 40);
    EXPECT_EQ(colours.GroupLast(), 3);
    colours.ClearGroup();
    // ClearGroup gives row 3 its Light background back.
    EXPECT_EQ(cues.Grid().Cell(2, 3).background, SysColor::ButtonFace);
    // A range that starts beyond the list paints nothing at all.
    colours.PaintGroup(7, 9);
    EXPECT_FALSE(colours.GroupPainted());
}

}  // namespace
