/*
 * Classifies a cue's File text by its extension. CueFileExtension cuts the text at the first ";"
 * and returns everything from the last "." on. Each test then looks for that extension as a
 * substring of a dot-separated list, lowercasing it first where the list is lowercase. For
 * example, "clip.MP4;10;20" gives ".MP4", which becomes ".mp4" and is found in kVideos.
 */
#include "show/FileKinds.h"

#include "support/Conversions.h"

namespace nv {
namespace {

// An empty extension occurs nowhere: a text without "." is no media file.
bool OccursIn(const QString& extension, const char* list) {
    return !extension.isEmpty() && QString::fromLatin1(list).contains(extension);
}

constexpr const char* kSounds = ".wav.mp3.wma.ogg.m4a.flac.ac3.aif.aiff";
constexpr const char* kVideos = ".mpg.avi.divx.wmv.mov.mp4.mpv.mkv.m4v.mpeg.vob";
constexpr const char* kMedia =
    ".mpg.avi.divx.wmv.mov.mp4.mpv.mkv.m4v.mpeg.vob.jpg.jpeg.jfif.bmp.gif.png.tif.wav.mp3.wma.ogg.mid.cda."
    "m3u.m4a."
    "flac.ac3.aif.aiff";

}  // namespace

QString CueFileExtension(const QString& file) {
    const QString path = file.section(QLatin1Char(';'), 0, 0);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot);
}

bool IsSound(const QString& file) {
    return OccursIn(CueFileExtension(file).toLower(), kSounds);
}

bool IsVideo(const QString& file) {
    const QString ext = CueFileExtension(file);
    // ".GIF" and ".PNG" are matched before lowercasing, so upper-case ones count as videos;
    // lower-case ".gif" and ".png" are pictures.
    return OccursIn(ext, ".GIF.PNG") || OccursIn(ext.toLower(), kVideos);
}

bool IsPicture(const QString& file) {
    const QString ext = CueFileExtension(file);
    return OccursIn(ext, ".gif.png") || OccursIn(ext.toLower(), ".jpg.jpeg.jfif.bmp.tif");
}

bool IsCommand(const QString& text) {
    return IsNumber(text) || !OccursIn(CueFileExtension(text).toLower(), kMedia);
}

}  // namespace nv
