/*
 * Picks a decoding stream for a path by its extension, taking the given extension when there is
 * one and otherwise the path's suffix with a dot added. Generated-sound text goes to the LTC
 * stream before any extension is looked at. The general file decoder takes anything else,
 * including paths without a suffix.
 */
#include "audio/FileStream.h"
#include "audio/engine/AudioLtc.h"
#include "cuelist/GeneratedSound.h"

#include <QFileInfo>

namespace nv {

audio::HSTREAM CreateFileStream(const QString& path, audio::DWORD flags, audio::DWORD midiFlags,
                                const QString& extension) {
    const QByteArray file = path.toUtf8();
    const void* f = file.constData();
    if (IsGeneratedSoundText(path)) return audio::LTC_StreamCreate(file.constData(), flags);
    const QString suffix = QFileInfo(path).suffix();
    // For "show/a.FLAC" the suffix gives ".FLAC". That matches no branch, because the comparisons
    // below are case-sensitive, so it reaches the general decoder.
    const QString ext = !extension.isEmpty() ? extension
                        : suffix.isEmpty()   ? QString()
                                             : QLatin1Char('.') + suffix;
    if (ext == QLatin1String(".wma")) return audio::WMA_StreamCreateFile(false, f, 0, 0, flags);
    if (ext == QLatin1String(".m4a")) {
        audio::HSTREAM s = audio::MP4_StreamCreateFile(false, f, 0, 0, flags);
        // Each decoder is tried only when the one before returned 0, so the first non-zero handle
        // wins. If all three fail, the result is 0.
        if (!s) s = audio::AAC_StreamCreateFile(false, f, 0, 0, flags);
        if (!s) s = audio::ALAC_StreamCreateFile(false, f, 0, 0, flags);
        return s;
    }
    if (ext == QLatin1String(".mid")) return audio::MIDI_StreamCreateFile(false, f, 0, 0, midiFlags, 0);
    if (ext == QLatin1String(".flac")) return audio::FLAC_StreamCreateFile(false, f, 0, 0, flags);
    if (ext == QLatin1String(".ac3")) return audio::AC3_StreamCreateFile(false, f, 0, 0, flags);
    return audio::StreamCreateFile(false, f, 0, 0, flags);
}

}  // namespace nv
