#pragma once
// What a cue's File text names: a sound, a video, a picture, or a command (a cue line number, or
// text that is no media file at all: OSC, MIDI, DMX and mixer commands).
//
// The extension is the text from the last "." on; in a video or picture cue's text only the part
// before ";" (the start and stop times follow it) counts. A list "contains" an extension when the
// extension occurs in it as text, so the lists are written as ".wav.mp3...".
#include <QString>

namespace nv {

QString CueFileExtension(const QString& file);

bool IsSound(const QString& file);
bool IsVideo(const QString& file);
bool IsPicture(const QString& file);
bool IsCommand(const QString& text);

}  // namespace nv
