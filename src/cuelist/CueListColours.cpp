#include "cuelist/CueListColours.h"

#include <algorithm>

#include "cuelist/CueList.h"
#include "support/Colors.h"
#include "support/Conversions.h"

namespace nv {
namespace {

constexpr int kFirstPainted = 2;
constexpr int kLastPainted = 5;

// A colour cell holds a Windows colour value as decimal text. System colour references and the
// "none" markers lie outside 0..0xFFFFFF; like text that is no number at all, they leave the cell
// to the scheme.
std::optional<std::uint32_t> CellColour(const CueTable& table, int col, int row) {
    if (row >= table.RowCount()) return std::nullopt;
    int value = 0;
    if (!TryStrToInt(table[col][row], value) || value < 0 || value > 0xFFFFFF) return std::nullopt;
    return TColorToRgb(value);
}

// Adding two colour values as numbers is how a name that would vanish into its background gets a
// different colour. When the sum leaves the colour range or still equals the background (black on
// black), the opposite of the background is the one colour that is sure to read.
std::uint32_t AddColours(std::uint32_t a, std::uint32_t b, std::uint32_t background) {
    const std::int64_t sum = std::int64_t(RgbToTColor(a)) + RgbToTColor(b);
    if (sum > 0xFFFFFF) return background ^ 0xFFFFFF;
    const std::uint32_t rgb = TColorToRgb(static_cast<std::int32_t>(sum));
    return rgb == background ? background ^ 0xFFFFFF : rgb;
}

}  // namespace

std::uint32_t CueListColours::SchemeBackground(ListColours scheme) {
    switch (scheme) {
        case ListColours::Light:
            return SysColor::ButtonFace;
        case ListColours::Dark:
            return SysColor::ButtonShadow;
        case ListColours::Black:
            return SysColor::Black;
    }
    return SysColor::ButtonFace;
}

ListWindowColours CueListColours::WindowColours(ListColours scheme, std::uint32_t clockColour) {
    ListWindowColours w;
    w.window = w.groupBox = SchemeBackground(scheme);
    w.timeLeftLabel = clockColour;
    switch (scheme) {
        case ListColours::Light:
            w.clockBackground = SysColor::ButtonFace;
            break;
        case ListColours::Dark:
            w.clockBackground = SysColor::ButtonShadow;
            break;
        case ListColours::Black:
            w.captions = SysColor::White;
            w.timeLabel = SysColor::Cream;
            w.clockBackground = SysColor::GrayText;
            break;
    }
    return w;
}

ListWindowColours CueListColours::SetColor(ListColours scheme, std::int32_t bgndColor,
                                           std::uint32_t clockColour) {
    if (scheme == ListColours::Black) return Blackbackground(clockColour);
    scheme_ = scheme;
    {
        CueGrid::Batch batch(list_.Grid());
        for (int row = 0; row < list_.Grid().RowCount(); ++row)
            PaintRowLightOrDark(row, bgndColor);
        FinishRepaint();
    }
    return WindowColours(scheme_, clockColour);
}

ListWindowColours CueListColours::Blackbackground(std::uint32_t clockColour) {
    scheme_ = ListColours::Black;
    {
        CueGrid::Batch batch(list_.Grid());
        for (int row = 0; row < list_.Grid().RowCount(); ++row)
            PaintRowBlack(row);
        FinishRepaint();
    }
    return WindowColours(scheme_, clockColour);
}

void CueListColours::PaintRowLightOrDark(int row, std::int32_t bgndColor) {
    CueGrid& grid = list_.Grid();
    const CueTable& table = list_.Table();
    const bool dark = scheme_ == ListColours::Dark;

    // Rows that kept the default background of new cues blend into the list.
    std::uint32_t back = SchemeBackground(scheme_);
    if (const auto own = CellColour(table, CueCol::BackColor, row); own && RgbToTColor(*own) != bgndColor)
        back = *own;
    const auto text = CellColour(table, CueCol::TextColor, row);

    const int lastCol = dark ? 5 : 4;
    for (int col = kFirstPainted; col <= kLastPainted; ++col) {
        GridCell& cell = grid.Cell(col, row);
        cell.background = col <= lastCol ? std::optional(back) : std::nullopt;
        cell.foreground.reset();
    }
    grid.Cell(2, row).foreground = text;
    grid.Cell(4, row).foreground = text;
    if (dark) grid.Cell(5, row).foreground = text;

    if (text && *text == back) {
        const std::uint32_t nameText = AddColours(*text, back, back);
        grid.Cell(2, row).foreground = nameText;
        grid.Cell(4, row).foreground = AddColours(back, nameText, back);
    }
}

void CueListColours::PaintRowBlack(int row) {
    CueGrid& grid = list_.Grid();
    // Black text would vanish here, so only a real colour counts as the cue's own.
    auto text = CellColour(list_.Table(), CueCol::TextColor, row);
    if (!text || *text == SysColor::Black) text = SysColor::Cream;
    for (int col = kFirstPainted; col <= kLastPainted; ++col) {
        GridCell& cell = grid.Cell(col, row);
        cell.background = SysColor::Black;
        cell.foreground = text;
    }
}

void CueListColours::FinishRepaint() {
    // The repaint wiped the highlight and the group paint; what they saved is stale now.
    std::optional<Group> group = std::move(group_);
    group_.reset();
    const int row = list_.HighlightRow;
    list_.HighlightColor = SchemeBackground(scheme_);
    if (HasRow(row)) {
        list_.HighlightColor = list_.Grid().Cell(2, row).background.value_or(SchemeBackground(scheme_));
        if (highlightShown_) PaintHighlight(row);
    }
    if (group) PaintGroup(group->first, group->last);
}

void CueListColours::ResetHighlight() {
    list_.HighlightColor = SchemeBackground(scheme_);
    highlightShown_ = false;
}

void CueListColours::ColorLines(int newRow) {
    if (!HasRow(newRow)) return;
    ClearGroup();
    RestoreHighlightedRow();
    PaintHighlight(newRow);
}

void CueListColours::RestoreHighlightedRow() {
    const int row = list_.HighlightRow;
    if (!highlightShown_ || !HasRow(row)) return;
    // Someone may have set HighlightColor since; then it is the colour to go back to.
    if (highlightSaved_[0].value_or(SchemeBackground(scheme_)) == list_.HighlightColor)
        RestoreRow(row, highlightSaved_);
    else
        PaintCells(row, list_.HighlightColor);
    highlightShown_ = false;
}

void CueListColours::PaintHighlight(int row) {
    highlightSaved_ = SaveRow(row);
    list_.HighlightRow = row;
    list_.HighlightColor = highlightSaved_[0].value_or(SchemeBackground(scheme_));
    PaintCells(row, scheme_ == ListColours::Black ? SysColor::Gray : SysColor::Cream);
    highlightShown_ = true;
}

void CueListColours::PaintGroup(int first, int last) {
    ClearGroup();
    if (first > last) std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, list_.Grid().RowCount() - 1);
    if (first > last) return;
    Group g{first, last, {}};
    for (int row = first; row <= last; ++row) {
        g.saved.push_back(SaveRow(row));
        PaintCells(row, SysColor::Silver);
    }
    group_ = std::move(g);
}

void CueListColours::ClearGroup() {
    if (!group_) return;
    const Group g = std::move(*group_);
    group_.reset();
    for (int row = g.first; row <= g.last && HasRow(row); ++row)
        RestoreRow(row, g.saved[row - g.first]);
}

CueListColours::RowBackgrounds CueListColours::SaveRow(int row) const {
    RowBackgrounds saved;
    for (int col = kFirstPainted; col <= kLastPainted; ++col)
        saved[col - kFirstPainted] = list_.Grid().Cell(col, row).background;
    return saved;
}

void CueListColours::RestoreRow(int row, const RowBackgrounds& saved) {
    CueGrid& grid = list_.Grid();
    for (int col = kFirstPainted; col <= kLastPainted; ++col) {
        grid.Cell(col, row).background = saved[col - kFirstPainted];
        grid.Changed(col, row);
    }
}

void CueListColours::PaintCells(int row, std::uint32_t background) {
    CueGrid& grid = list_.Grid();
    for (int col = kFirstPainted; col <= kLastPainted; ++col) {
        grid.Cell(col, row).background = background;
        grid.Changed(col, row);
    }
}

bool CueListColours::HasRow(int row) const {
    return row >= 0 && row < list_.Grid().RowCount();
}

}  // namespace nv
