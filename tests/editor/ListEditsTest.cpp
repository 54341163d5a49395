// List edits as record changes, and their undo: references after deletes, pastes and moves,
// renumbering, and a random run of edits undone to the start giving back the show file byte for
// byte.
#include <gtest/gtest.h>

#include <QFile>
#include <map>
#include <random>

#include "CueBytes.h"
#include "TempDir.h"
#include "cuelist/CueFile.h"
#include "editor/ListEdits.h"
#include "editor/ShowEdits.h"

namespace nv {
namespace {

// This helper sets only name, file and kind. The default kind "2" is the kind whose File and cross
// fade these tests treat as naming lines.
CueRecord Cue(const QString& name, const QString& file, const QString& kind = QStringLiteral("2")) {
    CueRecord r;
    r.name = name;
    r.file = file;
    r.kind = kind;
    return r;
}

// Each file is "N.wav". A dot keeps a File from being read as a line, and QString::toInt gives 0
// for such text.
std::vector<CueRecord> TenCues() {
    std::vector<CueRecord> r;
    for (int i = 1; i <= 10; ++i)
        r.push_back(Cue(QStringLiteral("S%1-Cue").arg(i), QStringLiteral("%1.wav").arg(i)));
    return r;
}

TEST(ListEdits, DeletesKeepReferencesOnTheirCues) {
    std::vector<CueRecord> show = TenCues();
    show[6].file = "5";  // cue 7 acts on cue 5
    show[7].file = "3";  // cue 8 acts on cue 3, the one deleted
    show[8].crossFade = "1";
    show[8].crossFadeCue = 3;  // cue 9 crosses from cue 3
    show[9].timeLine = true;
    show[9].timeLineCue = 6;
    show[5].kind = "10";
    show[5].file = "4";  // a mixer cue's channel list, not a line
    const std::vector<CueRecord> single = DeleteCue(show, 3);
    ASSERT_EQ(single.size(), 9u);
    EXPECT_EQ(single[5].file, "4");
    EXPECT_EQ(single[6].file, "2");
    EXPECT_EQ(single[7].crossFadeCue, 2);
    EXPECT_EQ(single[8].timeLineCue, 5);
    EXPECT_EQ(single[4].file, "4") << "a mixer cue's channel list is no line";

    // DeleteGroup takes zero-based first and last rows, so 2, 2 removes the same cue 3. It differs
    // from the single delete only in the cross fade naming the deleted line, which stays 3.
    const std::vector<CueRecord> group = DeleteGroup(show, 2, 2);
    EXPECT_EQ(group[6].file, "2");
    EXPECT_EQ(group[7].crossFadeCue, 3) << "a group delete leaves a cross fade from the deleted cue";
    // Rows 7 to 9 go, leaving seven cues ending with S7.
    EXPECT_EQ(DeleteGroup(TenCues(), 7, 9).size(), 7u);
    EXPECT_EQ(DeleteGroup(TenCues(), 7, 9).back().name, "S7-Cue");
    EXPECT_EQ(DeleteCue(TenCues(), 11).size(), 10u) << "no such line: nothing";
}

TEST(ListEdits, PasteMakesRoomAndMovesLaterReferences) {
    std::vector<CueRecord> show = TenCues();
    show[5].file = "4";  // cue 6 acts on cue 4
    show[6].file = "2";  // cue 7 acts on cue 2 (before the paste)
    const std::vector<CueRecord> clip{Cue("A", "a.wav"), Cue("B", "b.wav")};
    const std::vector<CueRecord> pasted = PasteAfter(show, 2, clip);
    ASSERT_EQ(pasted.size(), 12u);
    EXPECT_EQ(pasted[3].name, "A");
    EXPECT_EQ(pasted[4].name, "B");
    EXPECT_EQ(pasted[7].file, "6");
    EXPECT_EQ(pasted[8].file, "2");
    EXPECT_EQ(PasteAfter(TenCues(), 9, clip).back().name, "B") << "after the last row: appended";
    // Row -1 pastes before the first row; on an empty show the result is the clip alone.
    EXPECT_EQ(PasteAfter({}, -1, clip).size(), 2u);
}

// A show whose cues name each other in every way a record can: cue 1 waits on cue 9 (a reference
// to a later line), cue 3 is a lighting cue numbered 4 and cue 10 a MIDI cue whose text is 5 (no
// lines), cue 5 waits on cue 4 directly above it, cue 7 acts on cue 5, cue 8 waits on cue 4, cue 9
// crosses from cue 6.
std::vector<CueRecord> ReferringCues() {
    std::vector<CueRecord> show = TenCues();
    show[0].timeLine = true;
    show[0].timeLineCue = 9;
    show[2].kind = "7";
    show[2].file = "4";
    show[4].timeLine = true;
    show[4].timeLineCue = 4;
    show[6].file = "5";
    show[7].timeLine = true;
    show[7].timeLineCue = 4;
    show[8].crossFade = "1";
    show[8].crossFadeCue = 6;
    show[9].kind = "6";
    show[9].file = "5";
    return show;
}

// Cues are looked up by their original name because a move changes their rows. A name that is not
// in the show throws.
const CueRecord& Named(const std::vector<CueRecord>& show, int cue) {
    const QString name = QStringLiteral("S%1-Cue").arg(cue);
    for (const CueRecord& r : show)
        if (r.name == name) return r;
    throw std::runtime_error("no such cue");
}

TEST(ListEdits, MovedCuesTakeTheirReferencesAlong) {
    enum Field { File, TimeLine, CrossFade };
    struct Case {
        const char* what;
        int from, to;  // rows
        int cue;       // the referring cue, by its original number
        Field field;
        int line;  // the line it names afterwards
    } cases[] = {
        {"cue 5 up: cue 7 acting on 5", 4, 3, 7, File, 4},
        {"cue 5 up: its own wait on cue 4 above", 4, 3, 5, TimeLine, 5},
        {"cue 5 up: cue 8 waiting on 4", 4, 3, 8, TimeLine, 5},
        {"cue 5 up: the lighting number 4 is no line", 4, 3, 3, File, 4},
        {"cue 5 up: the MIDI text 5 is no line", 4, 3, 10, File, 5},
        {"cue 9 up: cue 1 waiting on it from above", 8, 7, 1, TimeLine, 8},
        {"cue 6 down: cue 9 crossing from it", 5, 6, 9, CrossFade, 7},
        {"cue 6 to 2: cue 9 crossing from it", 5, 1, 9, CrossFade, 2},
        {"cue 6 to 2: cue 7 acting on 5", 5, 1, 7, File, 6},
        {"cue 6 to 2: cue 5 waiting on 4", 5, 1, 5, TimeLine, 5},
        {"cue 2 to 9: cue 1 waiting on 9", 1, 8, 1, TimeLine, 8},
        {"cue 7 to the end: its own target 5", 6, 9, 7, File, 5},
        {"first up: nothing", 0, -1, 7, File, 5},
        {"last down: nothing", 9, 10, 8, TimeLine, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CueRecord> moved = MoveCue(ReferringCues(), c.from, c.to);
        const CueRecord& r = Named(moved, c.cue);
        switch (c.field) {
            case File:
                EXPECT_EQ(r.file, QString::number(c.line));
                break;
            case TimeLine:
                EXPECT_EQ(r.timeLineCue, c.line);
                break;
            case CrossFade:
                EXPECT_EQ(r.crossFadeCue, c.line);
                break;
        }
        // The new-row check runs only for targets inside the ten rows.
        if (c.to >= 0 && c.to < 10) {
            EXPECT_EQ(moved[static_cast<std::size_t>(c.to)].name,
                      ReferringCues()[static_cast<std::size_t>(c.from)].name);
        }
    }
    // The cue above a cue moved up keeps its own fields; only its place changes.
    EXPECT_EQ(SwapCues(ReferringCues(), 3)[4], ReferringCues()[3]);
    // SwapCues(show, b) swaps rows b and b + 1, so 9 has no partner and nothing changes.
    EXPECT_EQ(MoveCue(ReferringCues(), 0, -1), ReferringCues());
    EXPECT_EQ(SwapCues(ReferringCues(), 9), ReferringCues());
}

// Which cue (by name) each reference of each cue names; "" for none or no line.
std::map<QString, QStringList> Targets(const std::vector<CueRecord>& show) {
    // A line in range maps to the name at that line. Any other number maps to its own text, so
    // references to 0 or past the end compare as numbers.
    const auto nameOf = [&](int line) {
        return line >= 1 && line <= static_cast<int>(show.size())
                   ? show[static_cast<std::size_t>(line - 1)].name
                   : QString::number(line);
    };
    std::map<QString, QStringList> out;
    for (const CueRecord& r : show) {
        // Only a kind "2" File with a positive number is a line. Lighting text, file names and "0"
        // are kept as plain text.
        const bool fileLine = r.kind == "2" && !r.file.isEmpty() && r.file.toInt() > 0;
        out[r.name] = {fileLine ? nameOf(r.file.toInt()) : r.file,
                       r.kind == "2" && r.crossFade == "1" ? nameOf(r.crossFadeCue) : QString(),
                       r.timeLine ? nameOf(r.timeLineCue) : QString()};
    }
    return out;
}

TEST(ListEdits, AMoveToAPositionIsItsSingleStepsAndKeepsEveryReferenceOnItsCue) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<CueRecord> show = TenCues();
        for (CueRecord& r : show) {
            // Three kinds in four are "2" and one is lighting "7". Half the records get a numeric
            // File from 1 to 10, and the wait may be 0 to 10, so some references fall outside the
            // show.
            const int kind = static_cast<int>(random() % 4);
            r.kind = kind == 3 ? "7" : "2";
            if (kind >= 2) r.file = QString::number(1 + random() % 10);
            r.crossFade = random() % 2 ? "1" : "0";
            r.crossFadeCue = static_cast<std::int16_t>(1 + random() % 10);
            r.timeLine = random() % 2;
            r.timeLineCue = static_cast<int>(random() % 11);
        }
        const int from = static_cast<int>(random() % 10), to = static_cast<int>(random() % 10);
        std::vector<CueRecord> stepped = show;
        // A move down is the swaps at from, from + 1, up to to - 1. A move up is the swaps at from
        // - 1 down to to. MoveCue must equal that chain exactly.
        for (int b = from; b < to; ++b)
            stepped = SwapCues(std::move(stepped), b);
        for (int b = from; b > to; --b)
            stepped = SwapCues(std::move(stepped), b - 1);
        const std::vector<CueRecord> moved = MoveCue(show, from, to);
        ASSERT_EQ(moved, stepped) << "from " << from << " to " << to;
        // Comparing targets by name checks that every reference still names the same cue after the
        // move.
        ASSERT_EQ(Targets(moved), Targets(show)) << "from " << from << " to " << to;
    }
}

// A show of `n` cues whose references name lines at random, some of them as MIDI or lighting
// text.
std::vector<CueRecord> RandomReferences(std::mt19937& random, int n) {
    std::vector<CueRecord> show;
    for (int i = 0; i < n; ++i) {
        CueRecord r = Cue(QStringLiteral("S%1-Cue").arg(i + 1), QStringLiteral("%1.wav").arg(i + 1));
        const int kind = static_cast<int>(random() % 4);
        r.kind = kind == 3 ? "7" : "2";
        // File, wait and cross fade numbers run up to n + 1, and File and wait can be 0, so both
        // the edges and lines past the end are covered.
        if (kind >= 2) r.file = QString::number(random() % (n + 2));
        r.crossFade = random() % 2 ? "1" : "0";
        r.crossFadeCue = static_cast<std::int16_t>(1 + random() % (n + 1));
        r.timeLine = random() % 2;
        r.timeLineCue = static_cast<int>(random() % (n + 2));
        show.push_back(r);
    }
    return show;
}

// One delete of a group's: line L goes, the records after it move up, their references at or
// after L (a cross fade's only after L) move down by one.
std::vector<CueRecord> GroupStep(std::vector<CueRecord> r, int line) {
    // Only the records after the deleted line are adjusted. References held by earlier records
    // keep their numbers even when they name lines after it.
    r.erase(r.begin() + line - 1);
    for (std::size_t k = static_cast<std::size_t>(line - 1); k < r.size(); ++k) {
        CueRecord& c = r[k];
        if (c.crossFade == "1" && c.kind == "2" && c.crossFadeCue > line) --c.crossFadeCue;
        if (c.kind == "2" && !c.file.contains('.') && c.file.toInt() >= line && c.file.toInt() > 0)
            c.file = QString::number(c.file.toInt() - 1);
        if (c.timeLine && c.timeLineCue > 0 && c.timeLineCue >= line) --c.timeLineCue;
    }
    return r;
}

TEST(ListEdits, GroupEditsAreTheirSingleStepsInOrder) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        // The show has 1 to 30 cues. A group reaches up to 25 rows past first and is clipped to
        // the last row.
        const int n = 1 + static_cast<int>(random() % 30);
        const std::vector<CueRecord> show = RandomReferences(random, n);
        const int first = static_cast<int>(random() % n);
        const int last = std::min(n - 1, first + static_cast<int>(random() % 26));
        std::vector<CueRecord> stepped = show;
        // Rows are deleted from the bottom up, each as line row + 1, so the lines still to be
        // deleted keep their numbers.
        for (int row = last; row >= first; --row)
            stepped = GroupStep(std::move(stepped), row + 1);
        ASSERT_EQ(DeleteGroup(show, first, last), stepped) << "rows " << first << " to " << last;

        // The row runs from -1 to n - 1, where -1 pastes before the first cue.
        const int row = static_cast<int>(random() % (n + 1)) - 1;
        const std::vector<CueRecord> clip = RandomReferences(random, 1 + static_cast<int>(random() % 25));
        std::vector<CueRecord> pasted = show;
        // The clip is pasted one record at a time after the same row, last record first. Each
        // lands above the ones already pasted, so they end in clip order.
        for (auto it = clip.rbegin(); it != clip.rend(); ++it)
            pasted = PasteAfter(std::move(pasted), row, {*it});
        ASSERT_EQ(PasteAfter(show, row, clip), pasted) << "after row " << row;
    }
}

TEST(ListEdits, RenumberGivesEachKindItsCounter) {
    std::vector<CueRecord> show{Cue("S1-Intro", "a.wav"), Cue("Video", "v.mp4", "4"),
                                Cue("X99-Bell", "b.wav"), Cue("Go", "/go 1", "9"), Cue("Wait", "0")};
    // With a step of 5, each kind counts 5, 10 and so on. The old "X99" call is replaced, and
    // names without a call get one. A kind "2" record whose File is "0" is numbered in the C
    // series along with the kind "9" cue.
    const std::vector<CueRecord> r = Renumber(show, 5);
    EXPECT_EQ(r[0].name, "S5-Intro");
    EXPECT_EQ(r[1].name, "V5-Video");
    EXPECT_EQ(r[2].name, "S10-Bell");
    EXPECT_EQ(r[3].name, "C5-Go");
    EXPECT_EQ(r[4].name, "C10-Wait");
}

TEST(ShowEdits, ARandomRunOfEditsUndoneToTheStartGivesBackTheFile) {
    test::TempDir dir;
    const QString path = dir.file("show.cue");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        std::vector<CueRecord> show = TenCues();
        show[6].file = "5";
        show[8].crossFade = "1";
        show[8].crossFadeCue = 3;
        f.write(test::CueFileBytes(show));
    }
    const auto bytes = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray original = bytes();
    CueFile file;
    ASSERT_TRUE(file.Open(path));
    ShowEdits edits(file);
    std::mt19937 random(5);
    // Only edits that changed the bytes are counted. The later check that undone equals made shows
    // an edit that leaves the file alone adds no history step.
    int made = 0;  // edits that changed the file, each one step of the history
    for (int i = 0; i < 60; ++i) {
        const QByteArray before = bytes();
        const int n = file.Count();
        // On an empty show the row is 0. The paste and save branches use it only through
        // PasteAfter or behind the empty check.
        const int row = n > 0 ? static_cast<int>(random() % n) : 0;
        switch (random() % 6) {
            case 0:
                ASSERT_TRUE(edits.Apply("delete", [&](auto r) { return DeleteCue(std::move(r), row + 1); }));
                break;
            case 1:
                ASSERT_TRUE(edits.Apply("paste", [&](auto r) {
                    return PasteAfter(std::move(r), row, {Cue(QStringLiteral("P%1").arg(i), "p.wav")});
                }));
                break;
            case 2:
                ASSERT_TRUE(edits.Apply("renumber", [](auto r) { return Renumber(std::move(r), 2); }));
                break;
            case 4:
                ASSERT_TRUE(edits.Apply("move", [&](auto r) {
                    // The move's target is drawn inside the lambda, so it is drawn only when Apply
                    // calls the change.
                    return MoveCue(std::move(r), row, n > 0 ? static_cast<int>(random() % n) : 0);
                }));
                break;
            case 3:
                ASSERT_TRUE(edits.Apply("group", [&](auto r) {
                    return DeleteGroup(std::move(r), row, std::min(row + 2, static_cast<int>(r.size()) - 1));
                }));
                break;
            default:
                ASSERT_TRUE(edits.Apply("save", [&](auto r) {
                    if (!r.empty()) r[static_cast<std::size_t>(row)].name = QStringLiteral("Saved %1").arg(i);
                    return r;
                }));
                break;
        }
        if (bytes() != before) ++made;
    }
    const QByteArray edited = bytes();
    int undone = 0;
    while (edits.CanUndo()) {
        ASSERT_TRUE(edits.Undo());
        ++undone;
    }
    // At least 30 of the 60 edits must have changed the file, so the undo chain is long enough to
    // mean something.
    EXPECT_EQ(undone, made);
    EXPECT_GT(made, 30);
    EXPECT_EQ(bytes(), original);
    while (edits.CanRedo())
        ASSERT_TRUE(edits.Redo());
    EXPECT_EQ(bytes(), edited);
    // A new change after undoing drops the redo history.
    ASSERT_TRUE(edits.Undo());
    ASSERT_TRUE(
        edits.Apply("paste", [](auto r) { return PasteAfter(std::move(r), -1, {Cue("New", "n.wav")}); }));
    EXPECT_FALSE(edits.CanRedo());
}

}  // namespace
}  // namespace nv
