/*
 * Picks one status picture index for a cue row by testing its table cells in a fixed order, each
 * later match overwriting the earlier one, so the last condition that holds decides.
 */
#include "cuelist/StatusPicture.h"

namespace nv {

int StatusPictureOf(const CueTable& t, int i, int runMode) {
    const bool buildStatic = runMode == int(RunMode::BuildStatic);
    const QString& adv = t[CueCol::AutoAdvance][i];
    const QString& kind = t[CueCol::Kind][i];
    int picture = -1;
    if (adv == QLatin1String("2") || adv == QLatin1String("8")) picture = 6;
    if (t[CueCol::CrossFade][i] == QLatin1String("1")) {
        if (kind == QLatin1String("2")) picture = 0;
        if (kind == QLatin1String("4") || kind == QLatin1String("5")) picture = 1;
    }
    if (t[CueCol::File][i] == QLatin1String("0") || t[CueCol::Action][i] == QLatin1String("5"))
        picture = buildStatic ? 3 : 2;
    // For example in BuildStatic mode, AutoPlay "1" sets 5, but a TimeLine of "-1" on the same row
    // still turns it into 7.
    if (t[CueCol::AutoPlay][i] == QLatin1String("1")) picture = buildStatic ? 5 : 4;
    if (t[CueCol::TimeLine][i] == QLatin1String("-1")) picture = 7;
    // Kinds compare as text here: "3".."9" sort after "2", while "2" and "10" do not.
    const bool afterSound = kind > QLatin1String("2");
    if ((adv == QLatin1String("5") || adv == QLatin1String("11")) && afterSound) picture = 8;
    if (adv == QLatin1String("5") && !afterSound) picture = 9;
    return picture;
}

}  // namespace nv
