/*
 * Maps cue kind codes to editor captions and strip colours through one fixed table searched in
 * order. It also sorts kinds into video and command groups and maps old stored sound codes to the
 * current one.
 */
#include "cuelist/CueKind.h"

namespace nv {
namespace {
struct KindInfo {
    const char* code;
    const char* caption;
    std::uint32_t strip;
};
constexpr KindInfo kKinds[] = {
    {"2", "Sound", 0x0000FF},
    {"3", "DMX Command", 0x008080},
    {"4", "Video", 0x800080},
    {"5", "Secondary Video", 0xB000B0},
    {"6", "Midi Output", 0xCCCC00},
    {"7", "NV Lighting Cue", 0xEAC750},
    {"8", "Network Video", 0xBA75FF},
    {"9", "OSC Command", 0x00FFFF},
    {"10", "Mixer Mute & Control", 0xFF8080},
};
constexpr std::uint32_t kControlCueOrange = 0xF97600;
}  // namespace

QString KindCaption(const QString& kind) {
    for (const auto& k : kKinds)
        if (kind == QLatin1String(k.code)) return QString::fromLatin1(k.caption);
    return {};
}

// An unknown kind falls back to the first entry's colour. Orange applies only to kind "2" with
// file text exactly "0".
std::uint32_t KindStripColor(const QString& kind, const QString& file) {
    for (const auto& k : kKinds)
        if (kind == QLatin1String(k.code)) {
            if (kind == Kind::Sound && file == QLatin1String("0")) return kControlCueOrange;
            return k.strip;
        }
    return kKinds[0].strip;
}

bool IsVideoKind(const QString& kind) {
    return kind == Kind::Video || kind == Kind::SecondaryVideo || kind == Kind::NetworkVideo;
}

bool IsCommandKind(const QString& kind) {
    return kind == Kind::Dmx || kind == Kind::MidiOutput || kind == Kind::Lighting || kind == Kind::Osc ||
           kind == Kind::Mixer;
}

QString NormalisedKind(const QString& storedKind) {
    // Trimmed first, so " 1 " becomes the sound code and other codes come back trimmed.
    const QString k = storedKind.trimmed();
    return (k == QLatin1String("0") || k == QLatin1String("1")) ? Kind::Sound : k;
}

}  // namespace nv
