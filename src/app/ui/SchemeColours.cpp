/*
 * Builds the colour pairs the main window paints under each list scheme and makes each text
 * readable on its background. ColoursFor takes the scheme's window colours from CueListColours and
 * forces them opaque. It passes each text through ReadableOn, but keeps the operator's clock
 * colour and lets BackgroundFor adjust the clock's background instead. Pairs flattens the result
 * into named pairs for checking; PalettePairs and ReadablePalette do the same for a window style's
 * QPalette, and CellText for one cue-list cell. Nothing is kept between calls.
 */
#include "app/ui/SchemeColours.h"

#include "app/ui/Contrast.h"
#include "cuelist/CueListColours.h"

namespace nv {
namespace {

// Forces the alpha byte to full, so a bare 0xRRGGBB value becomes an opaque QRgb: 0x123456 becomes
// 0xFF123456.
QRgb Opaque(std::uint32_t rgb) {
    return 0xFF000000u | rgb;
}

// Amber for the next cue: a colour no scheme paints a row with, bright in the light schemes and
// deep under Black so that it does not glare in a dark house.
constexpr QRgb kStandbyLight = 0xFFFFC940;
constexpr QRgb kStandbyDark = 0xFF7A5C00;
constexpr QRgb kStandbyBarLight = 0xFFB35900;
constexpr QRgb kStandbyBarDark = 0xFFFFB000;

// A named indicator colour; ColoursFor pairs it with opaque black text made readable on
// `background`.
struct Badge {
    const char* what;
    QRgb background;
};
// The indicators beside the clock; their text is chosen for their colour.
constexpr Badge kBadges[] = {
    {"NV Lighting indicator", 0xFF50C7EA}, {"OSC indicator", 0xFF00C000},
    {"NO SOUND indicator", 0xFFC00000},    {"status row error", 0xFFB00020},
    {"status row warning", 0xFFFFD54F},
};

}  // namespace

// The seven fixed pairs come first, then every badge, so a result of ColoursFor yields twelve
// entries, five of them from kBadges.
std::vector<TextOnBackground> SchemeColours::Pairs() const {
    std::vector<TextOnBackground> out = {
        {QStringLiteral("list text"), listText, listBackground},
        {QStringLiteral("standby row"), standbyText, standbyBackground},
        {QStringLiteral("shift-click group"), groupText, groupBackground},
        {QStringLiteral("group captions"), captionText, windowBackground},
        {QStringLiteral("cue time"), timeText, windowBackground},
        {QStringLiteral("time left"), timeLeftText, windowBackground},
        {QStringLiteral("clock"), clockText, clockBackground},
    };
    out.insert(out.end(), badges.begin(), badges.end());
    return out;
}

SchemeColours ColoursFor(ListColours scheme, QRgb clockColour, const QPalette& palette) {
    // The alpha byte is masked off before the scheme lookup, which takes the clock colour as plain
    // 0xRRGGBB.
    const ListWindowColours w = CueListColours::WindowColours(scheme, clockColour & 0xFFFFFF);
    const bool black = scheme == ListColours::Black;
    SchemeColours c{};
    c.listBackground = Opaque(w.window);
    c.listText = ReadableOn(black ? Opaque(SysColor::Cream) : Opaque(SysColor::Black), c.listBackground);
    c.standbyBackground = black ? kStandbyDark : kStandbyLight;
    c.standbyText = ReadableOn(black ? Opaque(SysColor::White) : Opaque(SysColor::Black), c.standbyBackground);
    c.standbyBar = black ? kStandbyBarDark : kStandbyBarLight;
    c.groupBackground = Opaque(SysColor::Silver);
    c.groupText = ReadableOn(Opaque(SysColor::Black), c.groupBackground);
    // Under Black the window area is painted black; under the other schemes the style's window
    // colour shows through, and the captions and time labels are made readable against that.
    c.windowBackground = black ? Opaque(SysColor::Black) : palette.color(QPalette::Window).rgb();
    c.captionText = ReadableOn(Opaque(w.captions), c.windowBackground);
    c.timeText = ReadableOn(Opaque(w.timeLabel), c.windowBackground);
    c.timeLeftText = ReadableOn(Opaque(w.timeLeftLabel), c.windowBackground);
    c.clockText = Opaque(clockColour);
    // The clock text stays exactly as chosen; only its background changes when the pair falls
    // short.
    c.clockBackground = BackgroundFor(c.clockText, Opaque(w.clockBackground));
    for (const Badge& b : kBadges)
        c.badges.push_back({QString::fromLatin1(b.what), ReadableOn(0xFF000000, b.background), b.background});
    return c;
}

std::vector<TextOnBackground> PalettePairs(const QPalette& p) {
    // Reads both roles from the Active group only and labels the pair with `what`.
    const auto pair = [&p](const char* what, QPalette::ColorRole text, QPalette::ColorRole back) {
        return TextOnBackground{QString::fromLatin1(what), p.color(QPalette::Active, text).rgb(),
                                p.color(QPalette::Active, back).rgb()};
    };
    return {
        pair("window text", QPalette::WindowText, QPalette::Window),
        pair("field text", QPalette::Text, QPalette::Base),
        pair("field text, alternate rows", QPalette::Text, QPalette::AlternateBase),
        pair("button text", QPalette::ButtonText, QPalette::Button),
        pair("selected text", QPalette::HighlightedText, QPalette::Highlight),
        pair("tool tip", QPalette::ToolTipText, QPalette::ToolTipBase),
        pair("link", QPalette::Link, QPalette::Base),
    };
}

QPalette ReadablePalette(QPalette p) {
    // Every colour counts as set: a role left unset would be taken from the platform's own palette
    // when the application takes this one, and could pair badly with the roles fixed here.
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = static_cast<QPalette::ColorGroup>(g);
            const auto role = static_cast<QPalette::ColorRole>(r);
            p.setColor(group, role, p.color(group, role));
        }
    const struct {
        QPalette::ColorRole text, back;
    } roles[] = {
        {QPalette::WindowText, QPalette::Window},      {QPalette::Text, QPalette::Base},
        {QPalette::ButtonText, QPalette::Button},      {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase}, {QPalette::Link, QPalette::Base},
    };
    // Only the Active and Inactive groups are corrected, so Disabled colours stay as they are. For
    // each role pair only the text role can change, and it is written back only when ReadableOn
    // returned a different colour.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        for (const auto& r : roles) {
            const QRgb text = p.color(group, r.text).rgb();
            const QRgb fixed = ReadableOn(text, p.color(group, r.back).rgb());
            if (fixed != text) p.setColor(group, r.text, QColor::fromRgb(fixed));
        }
        // Alternate rows carry the same text as the fields.
        const QRgb text = p.color(group, QPalette::Text).rgb();
        // Text has already been made readable on Base by now. If it still falls below
        // kReadableContrast on AlternateBase, the alternate rows take Base, so striped rows turn
        // plain and the text is not changed a second time.
        if (ContrastRatio(text, p.color(group, QPalette::AlternateBase).rgb()) < kReadableContrast)
            p.setColor(group, QPalette::AlternateBase, p.color(group, QPalette::Base));
    }
    return p;
}

// Runs cue-list cell colours through the same ReadableOn rule as the window pairs.
QRgb CellText(QRgb text, QRgb background) {
    return ReadableOn(text, background);
}

}  // namespace nv
