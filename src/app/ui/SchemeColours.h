#pragma once
// Every text and background pair the main window draws under a list colour scheme (Light, Dark,
// Black) and a window style: the list, the standby row (the next cue to fire), a shift-click
// group, the group captions and time labels, the clock, the status row and the indicators. The
// window takes its colours from here, so what a test checks is what the operator sees: each pair
// reaches the 4.5:1 contrast of Contrast.h, the operator's clock colour included (the clock's
// background gives way instead of the colour).
//
// Threads: any (pure functions).
#include <QColor>
#include <QPalette>
#include <QString>
#include <vector>

#include "cuelist/Settings.h"

namespace nv {

struct TextOnBackground {
    QString what;
    QRgb text = 0;
    QRgb background = 0;
};

struct SchemeColours {
    QRgb listText, listBackground;
    // The standby row: a colour of its own that no cue colour is mistaken for, and a bar at its
    // left edge.
    QRgb standbyText, standbyBackground, standbyBar;
    QRgb groupText, groupBackground;
    QRgb windowBackground;  // behind the group boxes, labels and time displays
    QRgb captionText;
    QRgb timeText, timeLeftText;
    QRgb clockText, clockBackground;
    // Indicators beside the clock and the status row's levels.
    std::vector<TextOnBackground> badges;

    // All of the pairs above, named.
    std::vector<TextOnBackground> Pairs() const;
};

// `clockColour` 0xRRGGBB; `palette` the window style's (its window colour shows through under the
// Light and Dark schemes).
SchemeColours ColoursFor(ListColours scheme, QRgb clockColour, const QPalette& palette);

// The pairs of a window style's own palette that carry text: window, fields, buttons, selection,
// tool tips, links.
std::vector<TextOnBackground> PalettePairs(const QPalette& palette);
// The palette with every such pair made readable (the text gives way).
QPalette ReadablePalette(QPalette palette);

// A cell of the cue list: its own colours, the text made readable on the background.
QRgb CellText(QRgb text, QRgb background);

}  // namespace nv
