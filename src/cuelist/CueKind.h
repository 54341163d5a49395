#pragma once
// Cue kind codes as stored in the cue table, with the caption the editor shows and the colour
// of the cue list's colour strip.
#include <QString>
#include <cstdint>

namespace nv {

namespace Kind {
inline const QString Sound = QStringLiteral("2");
inline const QString Dmx = QStringLiteral("3");
inline const QString Video = QStringLiteral("4");
inline const QString SecondaryVideo = QStringLiteral("5");
inline const QString MidiOutput = QStringLiteral("6");
inline const QString Lighting = QStringLiteral("7");
inline const QString NetworkVideo = QStringLiteral("8");
inline const QString Osc = QStringLiteral("9");
inline const QString Mixer = QStringLiteral("10");
}  // namespace Kind

// Editor caption of a kind code; empty for unknown codes.
QString KindCaption(const QString& kind);

// Colour strip of a cue, 0xRRGGBB. Sound cues whose file is "0" (control cues) are orange; any
// unknown kind gets the sound blue.
std::uint32_t KindStripColor(const QString& kind, const QString& file);

// Stored kinds "0" and "1" are the sound kinds of older versions.
QString NormalisedKind(const QString& storedKind);

// Cues played by a video player: main, secondary and network.
bool IsVideoKind(const QString& kind);
// Cues whose file text is a command to send (DMX, MIDI, lighting, OSC, mixer).
bool IsCommandKind(const QString& kind);

}  // namespace nv
