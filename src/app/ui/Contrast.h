#pragma once
// Legibility of text on a background, by the relative-luminance contrast ratio of the web's
// accessibility guidelines (1:1 to 21:1; 4.5:1 is their AA level for normal text). The window
// keeps every text it draws at that level whatever colours the show or the operator chose: a
// text colour that would not be legible on its background gives way to black or white.
//
// Threads: any (pure functions).
#include <QColor>

namespace nv {

inline constexpr double kReadableContrast = 4.5;

double RelativeLuminance(QRgb rgb);
double ContrastRatio(QRgb a, QRgb b);
// `text` when it reaches the AA level on `background`, otherwise black or white, whichever reads
// better there (one of them always reaches it).
QRgb ReadableOn(QRgb text, QRgb background);
// A background for `text`: `preferred` when the text reads on it, otherwise black or white.
QRgb BackgroundFor(QRgb text, QRgb preferred);

}  // namespace nv
