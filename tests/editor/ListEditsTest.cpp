// List edits as record changes, and their undo: references after deletes and pastes, renumbering,
// and a random run of edits undone to the start giving back the show file byte for byte.
#include <gtest/gtest.h>

#include <QFile>
#include <random>

#include "CueBytes.h"
#include "TempDir.h"
#include "cuelist/CueFile.h"
#include "editor/ListEdits.h"
#include "editor/ShowEdits.h"

namespace nv {
namespace {

CueRecord Cue(const QString& name, const QString& file, const QString& kind = QStringLiteral("2")) {
    CueRecord r;
    r.name = name;
    r.file = file;
    r.kind = kind;
    return r;
}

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

    const std::vector<CueRecord> group = DeleteGroup(show, 2, 2);
    EXPECT_EQ(group[6].file, "2");
    EXPECT_EQ(group[7].crossFadeCue, 3) << "a group delete leaves a cross fade from the deleted cue";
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
    EXPECT_EQ(PasteAfter({}, -1, clip).size(), 2u);
}

TEST(ListEdits, RenumberGivesEachKindItsCounter) {
    std::vector<CueRecord> show{Cue("S1-Intro", "a.wav"), Cue("Video", "v.mp4", "4"),
                                Cue("X99-Bell", "b.wav"), Cue("Go", "/go 1", "9"), Cue("Wait", "0")};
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
    for (int i = 0; i < 60; ++i) {
        const int n = file.Count();
        const int row = n > 0 ? static_cast<int>(random() % n) : 0;
        switch (random() % 5) {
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
    }
    const QByteArray edited = bytes();
    int undone = 0;
    while (edits.CanUndo()) {
        ASSERT_TRUE(edits.Undo());
        ++undone;
    }
    EXPECT_GT(undone, 40);
    EXPECT_EQ(bytes(), original);
    while (edits.CanRedo())
        ASSERT_TRUE(edits.Redo());
    EXPECT_EQ(bytes(), edited);
    // A new change after undoing drops the redo history.
    ASSERT_TRUE(edits.Undo());
    ASSERT_TRUE(edits.Apply("delete", [](auto r) { return DeleteCue(std::move(r), 1); }));
    EXPECT_FALSE(edits.CanRedo());
}

}  // namespace
}  // namespace nv
