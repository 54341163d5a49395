// The "Options" of a show made from media files, and the File menu entries that reach it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "ScriptedOperator.h"
#include "TempDir.h"
#include "UiTestSupport.h"
#include "app/core/MainShow.h"
#include "app/ui/CreateOptionsDialog.h"
#include "app/ui/ShowFileMenu.h"

namespace {

using namespace nv;

// Ticks what `before` says once the dialog is up, then presses "Create".
ShowFromFilesOptions AskWith(CreateOptionsDialog& d, const std::function<void()>& before) {
    // Ask runs the dialog modally and returns only once it closes, so the ticking and the press
    // are queued on a zero timer and run inside the dialog's own event loop.
    QTimer::singleShot(0, &d, [&] {
        before();
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == "Create") b->click();
    });
    return d.Ask();
}

TEST(CreateOptionsDialogTest, ChoicesReachTheCoreAndOnlyTheFadeInIsKept) {
    test::EnsureApplication();
    CreateOptionsDialog d;
    // A new dialog starts with the second fade-in choice checked.
    EXPECT_TRUE(d.secondFadeIn()->isChecked());
    const ShowFromFilesOptions first = AskWith(d, [&] {
        d.autoPlay()->setChecked(true);
        d.fadeOutCues()->setChecked(true);
        d.noAdvance()->setChecked(true);
        // Picking no fade-in unchecks the second fade-in, so the two choices act as one exclusive
        // group.
        d.noFadeIn()->click();
        EXPECT_FALSE(d.secondFadeIn()->isChecked());
    });
    EXPECT_TRUE(first.autoPlay);
    EXPECT_FALSE(first.crossfade);
    EXPECT_TRUE(first.fadeOutCues);
    EXPECT_TRUE(first.noAdvance);
    EXPECT_EQ(first.fadeInTenths, 0);
    // Asked again with nothing touched, the four ticks come back cleared, but the no-fade-in
    // choice from the first run is still picked, so fadeInTenths stays 0.
    const ShowFromFilesOptions second = AskWith(d, [] {});
    EXPECT_FALSE(second.autoPlay || second.crossfade || second.fadeOutCues || second.noAdvance);
    EXPECT_EQ(second.fadeInTenths, 0);
    // Picking the second fade-in again gives 10 tenths, one second.
    const ShowFromFilesOptions third = AskWith(d, [&] { d.secondFadeIn()->click(); });
    EXPECT_EQ(third.fadeInTenths, 10);
}

TEST(ShowFileMenuTest, EntriesWithTheOldVersionsImportHidden) {
    test::EnsureApplication();
    test::TempDir dir;
    test::ScriptedOperator op;
    MainShow show(op, ProgramPaths::ForProgram(dir.file("norvane")));
    QWidget parent;
    QMenu file;
    AddShowFileEntries(show, &file, &parent);
    QStringList shown, hidden;
    // Separators are skipped, and every other entry goes into shown or hidden by its visibility,
    // in menu order.
    for (QAction* a : file.actions())
        if (!a->isSeparator()) (a->isVisible() ? shown : hidden) << a->text();
    EXPECT_EQ(shown, QStringList({"E&xport Cue File to CSV", "Export Cue Descriptions", "Import Norvane file",
                                  "Import Norvane Pro file", "&Create Cue File from files",
                                  "Create &Playlist from Folder", "&Relocate Cue File Files"}));
    EXPECT_EQ(hidden, QStringList({"Import Norvane pre 3.11"}));
    // A command reaches the core: the export asks for a file name (cancelled here).
    file.actions()[1]->trigger();
    ASSERT_EQ(op.fileQuestions().size(), 1u);
    EXPECT_EQ(op.fileQuestions()[0].title, "Export Cue File to ...");
}

}  // namespace
