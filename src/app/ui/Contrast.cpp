/*
 * Computes the contrast ratio of two colours by the sRGB relative luminance, and falls back to
 * black or white when text would not reach the readable level.
 */
#include "app/ui/Contrast.h"

#include <cmath>

namespace nv {
namespace {

double Channel(int value) {
    const double c = value / 255.0;
    // Turns an 8-bit sRGB channel into linear light: 0 gives 0 and 255 gives 1.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

}  // namespace

double RelativeLuminance(QRgb rgb) {
    return 0.2126 * Channel(qRed(rgb)) + 0.7152 * Channel(qGreen(rgb)) + 0.0722 * Channel(qBlue(rgb));
}

double ContrastRatio(QRgb a, QRgb b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // Lighter over darker, each plus 0.05: white on black gives 1.05 / 0.05 = 21, equal colours
    // give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRgb ReadableOn(QRgb text, QRgb background) {
    if (ContrastRatio(text, background) >= kReadableContrast) return text;
    // On a tie black wins.
    return ContrastRatio(kBlack, background) >= ContrastRatio(kWhite, background) ? kBlack : kWhite;
}

QRgb BackgroundFor(QRgb text, QRgb preferred) {
    if (ContrastRatio(text, preferred) >= kReadableContrast) return preferred;
    // Same choice for the background; on a tie black wins here too.
    return ContrastRatio(text, kBlack) >= ContrastRatio(text, kWhite) ? kBlack : kWhite;
}

}  // namespace nv
