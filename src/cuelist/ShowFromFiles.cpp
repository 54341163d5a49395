/*
 * Builds a new cue list from a list of media files, one cue per file in the given order, with a
 * fade cue after each one when fadeOutCues is set. Levels, colours and advance come from
 * NewRecordDefaults and the options. The file's extension picks a picture cue, a video cue or the
 * default cue kind.
 */
#include "cuelist/ShowFromFiles.h"

#include <QFileInfo>

#include "support/Colors.h"

namespace nv {
namespace {

constexpr int kNameField = 120;
// Fade cues are sky blue, so they stand apart from the cues they fade.
constexpr std::uint32_t kSkyBlue = 0xA6CAF0;

bool ExtensionIn(const QString& path, const char* list) {
    // The suffix is the text after the last dot, lowered, so "clip.final.MP4" matches "mp4" and a
    // name without a dot never matches.
    const QString ext = QFileInfo(path).suffix().toLower();
    return !ext.isEmpty() &&
           QString::fromLatin1(list).split(QLatin1Char('.'), Qt::SkipEmptyParts).contains(ext);
}

}  // namespace

bool IsPictureFileName(const QString& path) {
    return ExtensionIn(path, ".jpg.jpeg.jfif.bmp.gif.png.tif");
}

bool IsVideoFileName(const QString& path) {
    return ExtensionIn(path, ".mpg.avi.wmv.divx.mov.mp4.mpv.mkv.m4v.mpeg.vob");
}

std::vector<CueRecord> RecordsFromFiles(const QStringList& files, const ShowFromFilesOptions& o,
                                        const NewRecordDefaults& d,
                                        const std::function<long long(const QString&)>& videoTenths) {
    std::vector<CueRecord> out;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        CueRecord r;
        r.name = QFileInfo(path).completeBaseName();
        r.file = path;
        const bool fadeIn = o.fadeInTenths > 0;
        // With a fade-in, the cue starts at level 0 and mixes over fadeInTenths; without one, it
        // starts at 100 with no mix time.
        r.startLeft = r.startRight = fadeIn ? 0 : 100;
        r.mixTime = fadeIn ? o.fadeInTenths : 0;
        r.endLeft = r.endRight = 100;
        r.loopMode = QStringLiteral("0");
        r.autoFade = d.fadeDur;
        r.reverb1 = -20;
        // noAdvance takes precedence over fadeOutCues, which sets "2"; the default advance applies
        // only when neither is set.
        r.autoAdvance = o.noAdvance ? QStringLiteral("0") : o.fadeOutCues ? QStringLiteral("2") : d.advance;
        r.autoPlay = o.autoPlay ? QStringLiteral("1") : QStringLiteral("0");
        r.textColor = d.textColor;
        r.backColor = d.backColor;
        r.speakers = d.speakers;
        r.masterLevel = d.masterLevel;
        r.device = d.device;
        r.action = QStringLiteral("0");
        r.stereo = QStringLiteral("1");
        r.crossFade = o.crossfade && i > 0 ? QStringLiteral("1") : QStringLiteral("0");
        r.videoWidth = r.videoHeight = 100;
        if (IsPictureFileName(path)) {
            r.kind = QStringLiteral("4");
            r.file += QStringLiteral(";0,99999");
        } else if (IsVideoFileName(path)) {
            r.kind = QStringLiteral("4");
            // Without a videoTenths callback, the length written is 0.
            r.file += QStringLiteral(";0,") + QString::number(videoTenths ? videoTenths(path) : 0);
        } else {
            r.kind = d.kind;
        }
        out.push_back(r);
        if (!o.fadeOutCues) continue;
        CueRecord fade = r;
        fade.name = (QStringLiteral("Fade cue for ") + r.name).left(kNameField);
        // After the push, out.size() is the 1-based position of the cue just added. For the first
        // file the fade cue's file is "1", and for the second it is "3".
        fade.file = QString::number(out.size());  // the line of the cue just written
        fade.action = QStringLiteral("3");
        fade.autoAdvance = QStringLiteral("1");
        fade.autoPlay = QStringLiteral("0");
        fade.mixTime = d.fadeDur;
        fade.textColor = RgbToTColor(kSkyBlue);
        out.push_back(fade);
    }
    return out;
}

}  // namespace nv
