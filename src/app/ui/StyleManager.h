#pragma once
// The visual styles the operator picks from "Set Style": every widget style Qt has installed,
// plus our own named palettes, which run on the Fusion style. "Charcoal Dark Slate" is the style
// the program starts in.
//
// Threads: main thread only (changes the application's style and palette).
#include <QPalette>
#include <QString>
#include <QStringList>

namespace nv {

class StyleManager {
  public:
    static inline const QString kDefaultStyle = QStringLiteral("Charcoal Dark Slate");

    // Installed Qt styles first, then our palettes, each name once.
    static QStringList StyleNames();
    // Our own palettes only.
    static QStringList PaletteNames();

    // Applies the style whose name matches (ignoring case and "&" accelerator marks). False, with
    // nothing changed, when no style has that name.
    bool Apply(const QString& name);
    // The name of the style last applied; empty before the first Apply.
    const QString& ActiveStyle() const { return active_; }

    // The palette of one of our own styles; false for other names.
    static bool NamedPalette(const QString& name, QPalette& palette);

  private:
    QString active_;
};

}  // namespace nv
