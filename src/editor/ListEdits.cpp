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
    return FileIsLine(r) && IsNumber(r.file) ? static_cast<int>(StrToFloatSafe(r.file)) : -1;
}

// A record that moved up one place because line `line` went: its references to that line and
// later ones follow. `crossFadeFromNext`: only references after the line move (group deletes).
void AfterDelete(CueRecord& r, int line, bool crossFadeFromNext) {
    if (r.crossFade == QLatin1String("1") && r.kind == Kind::Sound &&
        (crossFadeFromNext ? r.crossFadeCue > line : r.crossFadeCue >= line))
        --r.crossFadeCue;
    const int target = FileLine(r);
    if (target >= line && target > 0) r.file = QString::number(target - 1);
    if (r.timeLine && r.timeLineCue > 0 && r.timeLineCue >= line) --r.timeLineCue;
}

// A record that moved down one place to make room after line `line`: references to later lines
// move with their cues.
void AfterInsert(CueRecord& r, int line) {
    if (r.crossFade == QLatin1String("1") && r.kind == Kind::Sound && r.crossFadeCue > line) ++r.crossFadeCue;
    const int target = FileLine(r);
    if (target > line) r.file = QString::number(target + 1);
    if (r.timeLine && r.timeLineCue > 0 && r.timeLineCue > line) ++r.timeLineCue;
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

std::vector<CueRecord> Remove(std::vector<CueRecord> records, int line, bool group) {
    const int row = line - 1;
    if (row < 0 || row >= static_cast<int>(records.size())) return records;
    records.erase(records.begin() + row);
    for (std::size_t k = static_cast<std::size_t>(row); k < records.size(); ++k)
        AfterDelete(records[k], line, group);
    return records;
}

}  // namespace

std::vector<CueRecord> DeleteCue(std::vector<CueRecord> records, int line) {
    return Remove(std::move(records), line, false);
}

std::vector<CueRecord> DeleteGroup(std::vector<CueRecord> records, int first, int last) {
    for (int row = last; row >= first; --row)
        records = Remove(std::move(records), row + 1, true);
    return records;
}

std::vector<CueRecord> PasteAfter(std::vector<CueRecord> records, int row,
                                  const std::vector<CueRecord>& clip) {
    const int at = std::clamp(row + 1, 0, static_cast<int>(records.size()));
    for (auto it = clip.rbegin(); it != clip.rend(); ++it) {
        // Room at line at + 1: every record from there on moves down one place, and so does
        // every reference to a line after `at`.
        for (std::size_t k = static_cast<std::size_t>(at); k < records.size(); ++k)
            AfterInsert(records[k], at);
        records.insert(records.begin() + at, *it);
    }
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
