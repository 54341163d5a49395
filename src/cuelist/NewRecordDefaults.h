#pragma once
// The values a cue record gets from the program's settings when it is built without the editor:
// by an import of an older show file or by a show made from media files.
#include <QString>
#include <cstdint>

namespace nv {

struct NewRecordDefaults {
    int masterLevel = 100;                  // where the master fader stands now
    int fadeDur = 10;                       // "FadeDur": fade-out time, tenths of a second
    QString kind = QStringLiteral("2");     // the kind of the default cue type "CueType"
    QString advance = QStringLiteral("0");  // "Advance"
    std::int32_t textColor = 0;             // "TextColor", Windows colour
    std::int32_t backColor = 0;             // "BgndColor", Windows colour
    std::int32_t speakers = 0;              // "Speakers"
    QString device = QStringLiteral("1");   // "Device", 1-based
};

}  // namespace nv
