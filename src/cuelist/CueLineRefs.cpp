/*
 * Builds the rule for each kind of line insert or delete and applies one rule to one record.
 * `ShiftCueLineRefs` moves a numeric file reference, a cross-fade cue and a time-line cue by the
 * same delta when each is at or past its threshold.
 */
#include "cuelist/CueLineRefs.h"

#include "support/Conversions.h"

namespace nv {

CueLineShift ShiftForInsert(int r) {
    return {+1, r + 1, r + 1, r + 1, {"0", "6", "7", "10"}};
}

CueLineShift ShiftForDelete(int lineL) {
    return {-1, lineL, lineL, lineL, {"6", "10"}};
}

CueLineShift ShiftForGroupDelete(int lineL) {
    // Cross-fade references to the deleted line itself stay; only later ones move down.
    return {-1, lineL, lineL + 1, lineL, {"6"}};
}

CueLineShift ShiftForPaste(int r) {
    // Cross-fade references are never moved by a paste.
    return {+1, r + 2, INT_MAX, r + 2, {"6"}};
}

bool ShiftCueLineRefs(CueRecord& rec, const CueLineShift& s) {
    bool changed = false;
    const QString kind = rec.kind.trimmed();

    int line = 0;
    if (!s.fileKindsExempt.contains(kind) && TryStrToInt(rec.file, line) && line >= s.fileFrom) {
        rec.file = QString::number(line + s.delta);
        changed = true;
    }
    // Cross-fade references move only for kind "2" records with cross-fade set to "1".
    if (kind == QLatin1String("2") && rec.crossFade == QLatin1String("1") &&
        rec.crossFadeCue >= s.crossFadeFrom) {
        rec.crossFadeCue = static_cast<std::int16_t>(rec.crossFadeCue + s.delta);
        changed = true;
    }
    // A time-line cue of 0 or less is never moved.
    if (rec.timeLine && rec.timeLineCue > 0 && rec.timeLineCue >= s.timeLineFrom) {
        rec.timeLineCue += s.delta;
        changed = true;
    }
    return changed;
}

}  // namespace nv
