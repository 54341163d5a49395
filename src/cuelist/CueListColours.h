#pragma once
// The colours of the cue list: the three background schemes painted over every row, the moving
// highlight of the selected row and the silver paint of a shift-click group. Works on the grid
// model only; the window draws what ends up in the cells and applies the window-level colours
// returned here to its own widgets.
//
// Threads: main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "cuelist/Settings.h"

namespace nv {

class CueList;

// Windows system colours the schemes are built from, as 0xRRGGBB.
namespace SysColor {
inline constexpr std::uint32_t ButtonFace = 0xF0F0F0;
inline constexpr std::uint32_t ButtonShadow = 0xA0A0A0;
inline constexpr std::uint32_t GrayText = 0x6D6D6D;
inline constexpr std::uint32_t Gray = 0x808080;
inline constexpr std::uint32_t Cream = 0xFFFBF0;
inline constexpr std::uint32_t Silver = 0xC0C0C0;
inline constexpr std::uint32_t Black = 0x000000;
inline constexpr std::uint32_t White = 0xFFFFFF;
}  // namespace SysColor

// What a scheme asks of the window around the list, all 0xRRGGBB.
struct ListWindowColours {
    std::uint32_t window = SysColor::ButtonFace;    // window and grid background
    std::uint32_t groupBox = SysColor::ButtonFace;  // background of both group boxes
    // Group box captions, the "Linked" box and the level and pan labels.
    std::uint32_t captions = SysColor::Black;
    std::uint32_t timeLabel = SysColor::Black;
    std::uint32_t timeLeftLabel = SysColor::Black;
    std::uint32_t clockBackground = SysColor::ButtonFace;

    bool operator==(const ListWindowColours&) const = default;
};

class CueListColours {
  public:
    // Reads the cue table and paints the grid of `list`; keeps its HighlightRow and
    // HighlightColor (0xRRGGBB, the highlighted row's name-cell colour) up to date.
    explicit CueListColours(CueList& list) : list_(list) {}

    // Paints every row in the scheme and returns what the window should look like.
    // `bgndColor` is the default background of new cues ("BgndColor", a Windows colour value):
    // rows that kept it show the scheme's own background instead. `clockColour` (0xRRGGBB) is the
    // operator's clock colour, which the time-left label follows. Black delegates to
    // Blackbackground. A shown highlight and a painted group survive the repaint.
    ListWindowColours SetColor(ListColours scheme, std::int32_t bgndColor, std::uint32_t clockColour);
    ListWindowColours Blackbackground(std::uint32_t clockColour);

    ListColours Scheme() const { return scheme_; }

    // The window-level colours of a scheme, without touching the rows.
    static ListWindowColours WindowColours(ListColours scheme, std::uint32_t clockColour);
    // The background a row without a colour of its own shows in the scheme.
    static std::uint32_t SchemeBackground(ListColours scheme);

    // Start of a show: nothing is highlighted yet, so the row that gets the first highlight is
    // given back the scheme's background when it loses it.
    void ResetHighlight();

    // Moves the highlight to `newRow`: the group paint and the previous row's colours are
    // restored, the new row's name-cell colour is saved and cells 2-5 painted cream (grey under
    // Black). Rows outside the grid are ignored.
    void ColorLines(int newRow);

    // Paints rows first..last (either order, clipped to the grid) silver in cells 2-5; a group
    // painted before is restored first. The next ColorLines restores the rows.
    void PaintGroup(int first, int last);
    // Gives the group rows back their colours now.
    void ClearGroup();
    bool GroupPainted() const { return group_.has_value(); }
    int GroupFirst() const { return group_ ? group_->first : -1; }
    int GroupLast() const { return group_ ? group_->last : -1; }

  private:
    using RowBackgrounds = std::array<std::optional<std::uint32_t>, 4>;  // cells 2-5
    struct Group {
        int first = 0;
        int last = 0;
        std::vector<RowBackgrounds> saved;
    };

    void PaintRowLightOrDark(int row, std::int32_t bgndColor);
    void PaintRowBlack(int row);
    void PaintHighlight(int row);
    void RestoreHighlightedRow();
    RowBackgrounds SaveRow(int row) const;
    void RestoreRow(int row, const RowBackgrounds& saved);
    void PaintCells(int row, std::uint32_t background);
    bool HasRow(int row) const;
    void FinishRepaint();

    CueList& list_;
    ListColours scheme_ = ListColours::Light;
    bool highlightShown_ = false;
    // The highlighted row's own backgrounds, so cells the scheme left unpainted come back
    // unpainted; HighlightColor alone only knows the name cell.
    RowBackgrounds highlightSaved_{};
    std::optional<Group> group_;
};

}  // namespace nv
