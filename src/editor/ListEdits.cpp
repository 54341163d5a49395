#include "editor/ListEdits.h"

#include <algorithm>

#include "cuelist/CueKind.h"
#include "support/Conversions.h"

namespace nv {
namespace {

// Kinds whose File is a command or a lighting cue number, not a cue line (and the old "0").
bool FileIsLine(const CueRecord& r) {
    return r.kind != Kind::MidiOutput && r.kind != Kind::Lighting && r.kind != Kind::Mixer &&
           r.kind != QLatin1String("0");
}

int FileLine(const CueRecord& r) {
    double line = 0;
    return FileIsLine(r) && TryStrToFloat(r.file, line) ? static_cast<int>(line) : -1;
}

// A record that moved up one place because line `line` went: its references to that line and
// later ones follow.
void AfterDelete(CueRecord& r, int line) {
    if (r.crossFade == QLatin1String("1") && r.kind == Kind::Sound && r.crossFadeCue >= line)
        --r.crossFadeCue;
    const int target = FileLine(r);
    if (target >= line && target > 0) r.file = QString::number(target - 1);
    if (r.timeLine && r.timeLineCue > 0 && r.timeLineCue >= line) --r.timeLineCue;
}

// A record that moved down `count` places to make room after line `line`: references to later
// lines move with their cues.
void AfterInsert(CueRecord& r, int line, int count = 1) {
    if (r.crossFade == QLatin1String("1") && r.kind == Kind::Sound && r.crossFadeCue > line)
        r.crossFadeCue = static_cast<std::int16_t>(r.crossFadeCue + count);
    const int target = FileLine(r);
    if (target > line) r.file = QString::number(target + count);
    if (r.timeLine && r.timeLineCue > 0 && r.timeLineCue > line) r.timeLineCue += count;
}

// A reference `v` after rows first..last went as single deletes from the last up, each one
// lowering references at or after its line (`strictly`: after it) by one, in one step: lines
// after the group close up; a line inside it ends on the line before the group (`strictly`: on
// the line the cue after the group now has).
int AfterGroup(int v, int first, int last, bool strictly) {
    const int count = last - first + 1;
    const int end = strictly ? last + 2 : last + 1;  // the first line that moves by the whole count
    if (v >= end) return v - count;
    if (v >= first + 1) return strictly ? first + 1 : first;
    return v;
}

// Every line reference of `r` through `map` (line -> line). The same references the deletes and
// pastes move: a control cue's target (not a MIDI, lighting or mixer text), an active cross
// fade's cue, an active time line's cue (0 is the wall clock, not a line).
template <typename Map>
void MapLines(CueRecord& r, const Map& map) {
    const int target = FileLine(r);
    if (target > 0 && map(target) != target) r.file = QString::number(map(target));
    if (r.crossFade == QLatin1String("1") && r.kind == Kind::Sound && r.crossFadeCue > 0)
        r.crossFadeCue = static_cast<std::int16_t>(map(r.crossFadeCue));
    if (r.timeLine && r.timeLineCue > 0) r.timeLineCue = map(r.timeLineCue);
}

std::vector<CueRecord> Remove(std::vector<CueRecord> records, int line) {
    const int row = line - 1;
    if (row < 0 || row >= static_cast<int>(records.size())) return records;
    records.erase(records.begin() + row);
    for (std::size_t k = static_cast<std::size_t>(row); k < records.size(); ++k)
        AfterDelete(records[k], line);
    return records;
}

}  // namespace

std::vector<CueRecord> DeleteCue(std::vector<CueRecord> records, int line) {
    return Remove(std::move(records), line);
}

std::vector<CueRecord> DeleteGroup(std::vector<CueRecord> records, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(records.size()) - 1);
    if (first > last) return records;
    // The single deletes from the last row up, in one pass: only the records after the group
    // meet all of them (those inside it go, those before it are never visited).
    for (std::size_t k = static_cast<std::size_t>(last) + 1; k < records.size(); ++k) {
        CueRecord& r = records[k];
        if (r.crossFade == QLatin1String("1") && r.kind == Kind::Sound)
            r.crossFadeCue = static_cast<std::int16_t>(AfterGroup(r.crossFadeCue, first, last, true));
        const int target = FileLine(r);
        if (target > 0 && AfterGroup(target, first, last, false) != target)
            r.file = QString::number(AfterGroup(target, first, last, false));
        if (r.timeLine && r.timeLineCue > 0) r.timeLineCue = AfterGroup(r.timeLineCue, first, last, false);
    }
    records.erase(records.begin() + first, records.begin() + last + 1);
    return records;
}

std::vector<CueRecord> PasteAfter(std::vector<CueRecord> records, int row,
                                  const std::vector<CueRecord>& clip) {
    const int at = std::clamp(row + 1, 0, static_cast<int>(records.size()));
    const int count = static_cast<int>(clip.size());
    // The cues go in one at a time from the last, each one making room at line at + 1: every
    // record from there on, and every reference to a later line, moves down one place per cue.
    // In one pass: the records after the paste move by the whole clip, a pasted cue by the cues
    // pasted in front of it.
    for (std::size_t k = static_cast<std::size_t>(at); k < records.size(); ++k)
        AfterInsert(records[k], at, count);
    records.insert(records.begin() + at, clip.begin(), clip.end());
    for (int i = 1; i < count; ++i)
        AfterInsert(records[static_cast<std::size_t>(at + i)], at, i);
    return records;
}

std::vector<CueRecord> SwapCues(std::vector<CueRecord> records, int upper) {
    return MoveCue(std::move(records), upper, upper + 1);
}

std::vector<CueRecord> MoveCue(std::vector<CueRecord> records, int from, int to) {
    const int n = static_cast<int>(records.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) return records;
    // Lines are 1-based: the moved cue's line becomes to + 1, the lines between close up.
    const int a = from + 1, b = to + 1;
    const auto map = [a, b](int line) {
        if (line == a) return b;
        if (a < b && line > a && line <= b) return line - 1;
        if (a > b && line >= b && line < a) return line + 1;
        return line;
    };
    // References anywhere in the show may name the cues that moved, earlier records included.
    for (CueRecord& r : records)
        MapLines(r, map);
    if (from < to)
        std::rotate(records.begin() + from, records.begin() + from + 1, records.begin() + to + 1);
    else
        std::rotate(records.begin() + to, records.begin() + from, records.begin() + from + 1);
    return records;
}

std::vector<CueRecord> Renumber(std::vector<CueRecord> records, int step) {
    int sound = step, video = step, control = step;
    for (CueRecord& r : records) {
        QString rest = r.name;
        const qsizetype dash = rest.indexOf(QLatin1Char('-'));
        if (dash >= 0 && dash < 5) rest = rest.mid(dash + 1);
        QString call;
        if (!r.kind.isEmpty() && QStringLiteral("458").contains(r.kind)) {
            call = QStringLiteral("V%1").arg(video);
            video += step;
        } else if ((!r.kind.isEmpty() && QStringLiteral("679").contains(r.kind)) || r.kind == Kind::Mixer ||
                   (r.kind == Kind::Sound && r.file == QLatin1String("0"))) {
            call = QStringLiteral("C%1").arg(control);
            control += step;
        } else {
            call = QStringLiteral("S%1").arg(sound);
            sound += step;
        }
        r.name = (call + QLatin1Char('-') + rest).left(120);
    }
    return records;
}

}  // namespace nv
