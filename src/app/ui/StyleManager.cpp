/*
 * Offers two kinds of application style: the Qt styles installed on the machine, and four built-in
 * dark palettes that run on the Fusion style. Names are matched after removing '&' marks and
 * surrounding spaces, ignoring case, and a built-in palette wins over an installed style of the
 * same name because Apply looks it up first. Build expands a palette's few colours into a full
 * QPalette, and every palette applied or returned passes through ReadablePalette first. Apply
 * records the canonical name in active_.
 */
#include "app/ui/StyleManager.h"

#include "app/ui/SchemeColours.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <array>

namespace nv {
namespace {

// A dark palette is a handful of colours; the rest follow from them.
struct PaletteDef {
    const char* name;
    QRgb window;
    QRgb base;
    QRgb alternateBase;
    QRgb button;
    QRgb text;
    QRgb highlight;
    QRgb highlightedText;
    QRgb link;
};

constexpr std::array<PaletteDef, 4> kPalettes{{
    {"Charcoal Dark Slate", 0x2F343A, 0x24282D, 0x2B3036, 0x3A4148, 0xE4E7EB, 0x4F7CA8, 0xFFFFFF, 0x7FB2E5},
    {"Midnight Blue", 0x1C2333, 0x141A27, 0x1A2130, 0x27314A, 0xDCE3F0, 0x3D6FD1, 0xFFFFFF, 0x8AB4FF},
    {"Graphite Amber", 0x333333, 0x292929, 0x2F2F2F, 0x404040, 0xEDEDED, 0xC7851F, 0x1A1A1A, 0xF0B35A},
    {"Stage Black", 0x121212, 0x0A0A0A, 0x161616, 0x202020, 0xF2F2F2, 0x6E6E6E, 0xFFFFFF, 0x9CC9FF},
}};

// Strips accelerator marks, so "&Stage Black" and " Stage Black " match the same entry.
QString Plain(QString name) {
    return name.remove(QLatin1Char('&')).trimmed();
}

QPalette Build(const PaletteDef& s) {
    const QColor window(s.window), base(s.base), button(s.button), text(s.text);
    // darker(170) divides the colour's value by 1.7, so a text value of 235 drops to about 138;
    // the result serves placeholders and all disabled text.
    const QColor disabledText = text.darker(170);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(s.alternateBase));
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(QRgb(0xFF5A5A)));
    // The four bevel shades all derive from the button colour, two lighter and two darker, so each
    // palette keeps the same relief.
    p.setColor(QPalette::Light, button.lighter(140));
    p.setColor(QPalette::Midlight, button.lighter(115));
    p.setColor(QPalette::Mid, button.darker(130));
    p.setColor(QPalette::Dark, button.darker(170));
    p.setColor(QPalette::Shadow, QColor(Qt::black));
    p.setColor(QPalette::Highlight, QColor(s.highlight));
    p.setColor(QPalette::HighlightedText, QColor(s.highlightedText));
    p.setColor(QPalette::Link, QColor(s.link));
    p.setColor(QPalette::LinkVisited, QColor(s.link).darker(130));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // A disabled selection falls back to a shade of the button colour instead of the accent.
    p.setColor(QPalette::Disabled, QPalette::Highlight, button.darker(120));
    return p;
}

const PaletteDef* FindPalette(const QString& name) {
    const QString plain = Plain(name);
    for (const auto& s : kPalettes)
        if (plain.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

// Returns the factory's own spelling of the key, which is what QStyleFactory::create and active_
// then receive.
QString FindInstalledStyle(const QString& name) {
    const QString plain = Plain(name);
    for (const QString& key : QStyleFactory::keys())
        if (plain.compare(key, Qt::CaseInsensitive) == 0) return key;
    return {};
}

}  // namespace

QStringList StyleManager::PaletteNames() {
    QStringList names;
    for (const auto& s : kPalettes)
        names << QLatin1String(s.name);
    return names;
}

QStringList StyleManager::StyleNames() {
    QStringList names = QStyleFactory::keys();
    // Skips a palette whose name an installed style already uses, so each name appears once.
    for (const QString& n : PaletteNames())
        if (!names.contains(n, Qt::CaseInsensitive)) names << n;
    return names;
}

bool StyleManager::NamedPalette(const QString& name, QPalette& palette) {
    const PaletteDef* def = FindPalette(name);
    if (!def) return false;
    // The same palette Apply would install, without touching the application.
    palette = ReadablePalette(Build(*def));
    return true;
}

bool StyleManager::Apply(const QString& name) {
    if (const PaletteDef* def = FindPalette(name)) {
        QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        // If Fusion cannot be created, nothing has been changed yet and the call fails.
        if (!fusion) return false;
        QApplication::setStyle(fusion);
        // Every text the style draws stays legible on its background.
        QApplication::setPalette(ReadablePalette(Build(*def)));
        // active_ holds the table's spelling, not the caller's: "midnight blue" stores "Midnight
        // Blue".
        active_ = QLatin1String(def->name);
        return true;
    }
    const QString key = FindInstalledStyle(name);
    if (key.isEmpty()) return false;
    QStyle* style = QStyleFactory::create(key);
    if (!style) return false;
    QApplication::setStyle(style);
    // An installed style brings its own standard palette, replacing any dark palette set before.
    QApplication::setPalette(ReadablePalette(style->standardPalette()));
    active_ = key;
    return true;
}

}  // namespace nv
