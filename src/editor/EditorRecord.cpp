/*
 * Turns the editor form's fields, together with facts the form does not hold (kind, vamp, speaker
 * and port masks, master level, media length, picture), into one CueRecord without reading the
 * show or the cue file. Text fields go through StrToIntSafe or StrToFloatSafe, and blank ones get
 * defaults first: "0" for mix time and start time, "-1" for time line cue and spot. The video file
 * text and the cue name come from the two helpers above the builder.
 */
#include "editor/EditorRecord.h"

#include <algorithm>

#include "cuelist/CueKind.h"
#include "support/Colors.h"
#include "support/Conversions.h"

namespace nv {
namespace {
constexpr int kNameLength = 120;
constexpr std::int32_t kLime = 0x00FF00;         // Windows colour
constexpr std::int32_t kDelayColour = 0x2F90FF;  // Windows colour of a delay cue's text

// This limits a video position or size field to 0..100, so 150 is stored as 100 and -5 as 0.
std::int16_t Percent(const QString& text) {
    return static_cast<std::int16_t>(std::clamp(StrToIntSafe(text), 0, 100));
}
}  // namespace

// A blank or all-space call leaves the description alone. Call " A1 " with description "Intro"
// gives "A1-Intro", and the 120-character cut counts the call and the dash too.
QString EditorCueName(const QString& call, const QString& description) {
    const QString name =
        call.trimmed().isEmpty() ? description : call.trimmed() + QLatin1Char('-') + description;
    return name.left(kNameLength);
}

QString VideoFileText(const QString& edit2, const QString& start, const QString& stop, bool endsInImage) {
    // Only the text before the first ';' is kept, so any old times are replaced. For example,
    // "clip.mp4;0,50" with start 10 and stop 90 becomes "clip.mp4;10,90".
    QString text = edit2.section(QLatin1Char(';'), 0, 0) + QLatin1Char(';') + start + QLatin1Char(',') + stop;
    if (endsInImage) text += QLatin1Char(',') + stop;
    return text;
}

CueRecord BuildEditorRecord(const CueEditorFields& f, const EditorRecordContext& c) {
    CueRecord r;
    r.name = EditorCueName(f.Edit3, f.Edit1);
    const QString mixTime = f.MixTime.trimmed().isEmpty() ? QStringLiteral("0") : f.MixTime.trimmed();
    r.startLeft = f.StartLeft;
    r.startRight = f.StartRight;
    // A sound cue without mix time stays at its start levels.
    const bool noMix = StrToIntSafe(mixTime) == 0 && c.kind == Kind::Sound;
    r.endLeft = noMix ? f.StartLeft : f.EndLeft;
    r.endRight = noMix ? f.StartRight : f.EndRight;
    r.mixTime = StrToIntSafe(mixTime);
    // Vamp wins over loop: the mode is 2 for a vamped cue, otherwise 1 or 0 from the loop box.
    r.loopMode = c.vamped ? QStringLiteral("2") : f.loop ? QStringLiteral("1") : QStringLiteral("0");
    const int fade = StrToIntSafe(f.fadetime);
    // Auto fade is carried in the sign of the fade time: fade 30 with auto fade on is stored as
    // -30, and with it off as 30.
    r.autoFade = f.autofade ? -fade : fade;
    for (std::size_t b = 0; b < 5; ++b)
        r.eq[b] = f.Eq[b];
    r.reverb1 = f.Reverb1;
    r.reverb2 = f.Reverb2;
    r.kind = c.kind;
    const bool secondary = c.kind == Kind::SecondaryVideo;
    // A secondary video's auto advance is stored 6 higher, so autoadv 2 becomes "8". Clone takes 6
    // off any value of 6 and above.
    r.autoAdvance = QString::number(f.autoadv + (secondary ? 6 : 0));
    r.autoPlay = f.autoplay ? QStringLiteral("1") : QStringLiteral("0");
    r.powerCommand.clear();
    r.speakers = c.speakerMask;
    r.hotKey = StrToIntSafe(f.cuekey);
    r.masterLevel = c.masterLevel;
    // cardpick is zero-based, and the stored device is its value plus one, kept within 1..9.
    r.device = QString::number(std::clamp(f.cardpick + 1, 1, 9));
    // Only the first character of the action text is stored.
    r.action = f.cueaction.isEmpty() ? QStringLiteral("0") : f.cueaction.left(1);
    r.stereo = f.MonoSwitch ? QStringLiteral("1") : QStringLiteral("0");
    r.crossFade = f.xfade ? QStringLiteral("1") : QStringLiteral("0");
    r.crossFadeCue = static_cast<std::int16_t>(StrToIntSafe(f.xfadecue));
    r.netPorts = c.kind == Kind::NetworkVideo ? c.netPortMask : 0;
    r.outTime = StrToIntSafe(f.OutTime);
    r.videoX = Percent(f.Xvpos);
    r.videoY = Percent(f.Yvpos);
    r.videoWidth = Percent(f.Xvsize);
    r.videoHeight = Percent(f.Yvsize);
    r.mask = f.maskcheck;

    r.timeLine = f.TriggerTime;
    const QString cue = f.Stimecue.trimmed().isEmpty() ? QStringLiteral("-1") : f.Stimecue.trimmed();
    r.timeLineCue = StrToIntSafe(cue);
    const QString spot = f.Stimespot.trimmed().isEmpty() ? QStringLiteral("-1") : f.Stimespot.trimmed();
    // Time line cue 0 means a clock time, so spot "14:30" becomes 14 * 60 + 30 = 870. Any other
    // cue, the default -1 included, keeps the spot as a plain number.
    if (r.timeLineCue != 0) {
        r.timeLineSpot = static_cast<float>(StrToFloatSafe(spot));
    } else {
        // A time of day is kept as minutes since midnight.
        r.timeLineSpot = static_cast<float>(StrToIntSafe(spot.section(QLatin1Char(':'), 0, 0)) * 60 +
                                            StrToIntSafe(spot.section(QLatin1Char(':'), 1, 1)));
    }
    // Sound cues store the tempo and all other kinds the video speed, both narrowed to 16 bits.
    r.speed = static_cast<std::int16_t>(c.kind == Kind::Sound ? f.temponew : f.vspeed);

    const QString start = f.starttime.trimmed().isEmpty() ? QStringLiteral("0") : f.starttime.trimmed();
    QString stop = f.Stoptime.trimmed();
    // An empty or "0" stop time becomes 99999 for a picture, otherwise the media length text.
    if (stop.isEmpty() || stop == QLatin1String("0"))
        stop = c.picture ? QStringLiteral("99999") : c.durationText;
    r.startTime = StrToFloatSafe(start);
    r.stopTime = StrToFloatSafe(stop);
    r.file = f.Edit2;
    // Video kinds store "path;start,stop" unless Edit2 is a number.
    if (IsVideoKind(c.kind) && !IsNumber(f.Edit2)) r.file = VideoFileText(f.Edit2, start, stop, f.Endpict);

    r.textColor = f.textColour ? RgbToTColor(*f.textColour) : 0;
    r.backColor = f.backColour ? RgbToTColor(*f.backColour) : 0;
    // Automatic colours replace the chosen text colour. Lime is used for auto advance 5 or auto
    // play, and the delay colour is applied after it when the file is "0", so the delay colour
    // wins when both apply.
    if (c.autoColor) {
        if (f.autoadv == 5 || f.autoplay) r.textColor = kLime;
        if (r.file == QLatin1String("0")) r.textColor = kDelayColour;
    }
    return r;
}

}  // namespace nv
