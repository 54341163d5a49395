/*
 * Turns a decoded cue record into its text cells in the cue table and derives small per-row facts.
 * Integers go through NumberText, flags become "-1" or "0", and floating values go through
 * FormatGeneral, falling back to "0" when it gives no text. The Kind cell is filled before the
 * network-video check at the end, which reads that normalised cell rather than the record.
 */
#include "cuelist/CueRow.h"

#include <QStringList>
#include <cmath>

#include "cuelist/CueKind.h"
#include "cuelist/GeneratedSound.h"
#include "support/Conversions.h"
#include "support/SmallText.h"

namespace nv {
namespace {

QString Num(long long v) {
    return NumberText(v);
}
QString Flag(bool b) {
    return b ? QStringLiteral("-1") : QStringLiteral("0");
}

QString General5(double v) {
    QString s;
    return FormatGeneral(v, 5, s) ? s : QStringLiteral("0");
}

// A drive letter ("C:..."), a leading "/" or a leading "\" counts as absolute on every platform,
// so names written on Windows are recognised here too.
bool IsAbsoluteCuePath(const QString& f) {
    return (f.size() > 1 && f.at(1) == QLatin1Char(':')) || f.startsWith(QLatin1Char('/')) ||
           f.startsWith(QLatin1Char('\\'));
}

}  // namespace

// Minutes are rounded to the nearest whole number, with ties going to even: 615.5 gives 616, shown
// as "10:16", and 614.5 gives 614, shown as "10:14". The 1e7 bound keeps the value well within
// long long range before llrint.
bool ClockSpotText(float minutesOfDay, QString& out) {
    const double v = minutesOfDay;
    // Times of day lie within a day; anything else has no clock text.
    if (!std::isfinite(v) || v < 0 || v >= 1e7) return false;
    const long long m = std::llrint(std::nearbyint(v));  // ties go to even
    out = QString::number(m / 60) + QLatin1Char(':') +
          QStringLiteral("%1").arg(m % 60, 2, 10, QLatin1Char('0'));
    return true;
}

// "Intro-Main" gives "intro"; a name that starts with "-" gives an empty key.
QString CueCallKeyOf(const QString& name) {
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    return (dash < 0 ? name : name.left(dash)).toLower();
}

QString HotKeyLabel(int hotKey) {
    if (hotKey >= 1 && hotKey <= 12) return QStringLiteral("F") + QString::number(hotKey);
    if (hotKey == 13) return QStringLiteral("k");
    if (hotKey == 14) return QStringLiteral("l");
    return {};
}

void FillCueRow(CueTable& t, int i, const CueRecord& r, const QString& cueFolder) {
    t[CueCol::File][i] = r.file;
    t[CueCol::StartLeft][i] = Num(r.startLeft);
    t[CueCol::StartRight][i] = Num(r.startRight);
    t[CueCol::EndLeft][i] = Num(r.endLeft);
    t[CueCol::EndRight][i] = Num(r.endRight);
    t[CueCol::MixTime][i] = Num(r.mixTime);
    t[CueCol::LoopMode][i] = r.loopMode;
    for (int b = 0; b < 5; ++b)
        t[CueCol::Eq1 + b][i] = Num(r.eq[b]);
    t[CueCol::Reverb1][i] = Num(r.reverb1);
    t[CueCol::Reverb2][i] = Num(r.reverb2);
    t[CueCol::AutoFade][i] = Num(r.autoFade);
    t[CueCol::Kind][i] = NormalisedKind(r.kind);
    t[CueCol::AutoAdvance][i] = r.autoAdvance;
    t[CueCol::AutoPlay][i] = r.autoPlay;
    t[CueCol::TextColor][i] = Num(r.textColor);
    t[CueCol::BackColor][i] = Num(r.backColor);
    t[CueCol::PowerCommand][i] = r.powerCommand.trimmed();
    t[CueCol::Speakers][i] = Num(r.speakers);
    t[CueCol::HotKey][i] = Num(r.hotKey);
    t[CueCol::VideoX][i] = Num(r.videoX);
    t[CueCol::VideoY][i] = Num(r.videoY);
    t[CueCol::VideoWidth][i] = Num(r.videoWidth);
    t[CueCol::VideoHeight][i] = Num(r.videoHeight);
    t[CueCol::Mask][i] = Flag(r.mask);
    t[CueCol::TimeLine][i] = Flag(r.timeLine);
    t[CueCol::TimeLineCue][i] = Num(r.timeLineCue);
    // A nonzero TimeLineCue (a cue line, or -1 for none) means the spot is in seconds. Zero means
    // the wall clock, so the spot is shown as h:mm.
    if (r.timeLineCue != 0) {
        t[CueCol::TimeLineSpot][i] = General5(r.timeLineSpot);
    } else {
        QString clock;
        t[CueCol::TimeLineSpot][i] = ClockSpotText(r.timeLineSpot, clock) ? clock : QStringLiteral("0");
    }
    t[CueCol::StartTime][i] = General5(r.startTime);
    t[CueCol::StopTime][i] = General5(r.stopTime);
    t[CueCol::Speed][i] = Num(r.speed);
    t[CueCol::CrossFadeCue][i] = Num(r.crossFadeCue);
    t[CueCol::Device][i] = r.device;
    t[CueCol::Action][i] = r.action;
    t[CueCol::Stereo][i] = r.stereo;
    t[CueCol::CrossFade][i] = r.crossFade;
    t[CueCol::NetPorts][i] = Num(r.netPorts);
    t[CueCol::OutTime][i] = Num(r.outTime);

    // cueFolder is joined by plain concatenation, so it must end with a separator. Cue line
    // numbers and absolute paths are left as they are.
    QString& file = t[CueCol::File][i];
    if (t[CueCol::Kind][i] == Kind::NetworkVideo && !IsNumber(file) && !IsAbsoluteCuePath(file))
        file = cueFolder + file;
}

}  // namespace nv

namespace nv {
// Kinds "3" to "9" and "10" are never checked. Any other kind is checked unless its file is a
// number, contains ".com" anywhere in any case, or is an LTC text: "radio.com/live" is not
// checked.
bool NeedsFileCheck(const QString& kind, const QString& file) {
    const bool notSound =
        (kind.size() == 1 && kind.at(0) >= QLatin1Char('3') && kind.at(0) <= QLatin1Char('9')) ||
        kind == QLatin1String("10");
    if (notSound) return false;
    return !IsNumber(file) && !file.contains(QLatin1String(".com"), Qt::CaseInsensitive) &&
           !IsGeneratedSoundText(file);
}
}  // namespace nv
