// Every text the main window draws reads at 4.5:1 or better against its background, under every
// list colour scheme and every window style, whatever clock colour the operator picked; and the
// window, the cue editor and the dialogs are pictured in two schemes for people to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "CueBytes.h"
#include "UiTestSupport.h"
#include "WindowProgram.h"
#include "app/core/MainShow.h"
#include "app/ui/Contrast.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/CueListView.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SchemeColours.h"
#include "app/ui/StyleManager.h"
#include "cuelist/CueListColours.h"
#include "show/ShowControl.h"
#include "support/Colors.h"
#include "support/IniFile.h"

namespace nv {
namespace {

TEST(WindowLegibility, KnownPairsHaveTheirContrast) {
    EXPECT_NEAR(ContrastRatio(0xFF000000, 0xFFFFFFFF), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(0xFFFFFF00, 0xFFF0F0F0), 1.06, 0.01) << "the old clock";
    EXPECT_LT(ContrastRatio(0xFFFFFBF0, 0xFFF0F0F0), 1.2) << "the old standby highlight";
    EXPECT_EQ(ReadableOn(0xFFFFFF00, 0xFFF0F0F0), 0xFF000000u);
    EXPECT_EQ(ReadableOn(0xFF000080, 0xFFFFFFFF), 0xFF000080u) << "a readable colour is kept";
}

// The schemes' colour tables: each scheme, under each style, with clock colours from the default
// yellow to the palest and the darkest.
TEST(WindowLegibility, EverySchemeUnderEveryStyleReadsAtAA) {
    test::EnsureApplication();
    StyleManager styles;
    const QRgb clocks[] = {0xFFFFFF00, 0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFF777777, 0xFF00FF00, 0xFF0000FF};
    const std::pair<const char*, ListColours> schemes[] = {
        {"Light", ListColours::Light}, {"Dark", ListColours::Dark}, {"Black", ListColours::Black}};
    for (const QString& style : StyleManager::StyleNames()) {
        if (!styles.Apply(style)) continue;
        const QPalette palette = QApplication::palette();
        for (const TextOnBackground& p : PalettePairs(palette))
            EXPECT_GE(ContrastRatio(p.text, p.background), kReadableContrast)
                << style.toStdString() << ": " << p.what.toStdString();
        for (const auto& [name, scheme] : schemes)
            for (QRgb clock : clocks)
                for (const TextOnBackground& p : ColoursFor(scheme, clock, palette).Pairs())
                    EXPECT_GE(ContrastRatio(p.text, p.background), kReadableContrast)
                        << style.toStdString() << ", " << name << ", clock " << std::hex << clock << ": "
                        << p.what.toStdString();
    }
    styles.Apply(StyleManager::kDefaultStyle);
}

// The cells of the list keep the cue's colours where they read, and give way where they do not
// (yellow text the clock colour puts into the time column, a cue coloured cream on white).
TEST(WindowLegibility, EveryCellOfTheListReads) {
    const QRgb colours[] = {0xFF000000, 0xFFFFFFFF, 0xFFFFFF00, 0xFFFFFBF0, 0xFFC0C0C0, 0xFF00FF00,
                            0xFF0000FF, 0xFFFF0000, 0xFF808080, 0xFFF0F0F0, 0xFFA0A0A0, 0xFF2F90FF};
    for (QRgb back : colours)
        for (QRgb text : colours) {
            const QRgb drawn = CellText(text, back);
            EXPECT_GE(ContrastRatio(drawn, back), kReadableContrast) << std::hex << text << " on " << back;
            if (ContrastRatio(text, back) >= kReadableContrast) {
                EXPECT_EQ(drawn, text);
            }
        }
}

class WindowPictures : public test::WindowTest {
  protected:
    WindowPictures() : WindowTest(6) {
        std::vector<CueRecord> records = test::PlainCues(6);
        const char* names[] = {"S1-Preshow music", "S2-Doorbell", "S3-Thunder",
                               "C1-Fade the rain", "S4-Storm", "S5-Curtain call"};
        for (int i = 0; i < 6; ++i)
            records[static_cast<std::size_t>(i)].name = QString::fromLatin1(names[i]);
        show = dir.write("show.cue", test::CueFileBytes(records));
    }
};

// The window and the editor in the Light and Black schemes, for people (and the manual) to look at;
// the window's own colours are those of the scheme's table.
TEST_F(WindowPictures, TheWindowAndTheEditorArePicturedInTwoSchemes) {
    const QString pictures = QStringLiteral(NV_SCREENSHOT_DIR);
    QDir().mkpath(pictures);
    for (const auto& [name, setting] : {std::pair{"light", 0}, std::pair{"black", 2}}) {
        SCOPED_TRACE(name);
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteInteger("Settings", "DarkColor", setting);
        ini.UpdateFile();
        test::WindowProgram p(ProgramFile(), show);
        p.window.resize(1100, 640);
        p.mainShow.SelectRow(2);
        QApplication::processEvents();
        const SchemeColours sc = ColoursFor(setting == 2 ? ListColours::Black : ListColours::Light,
                                            0xFF000000u | TColorToRgb(p.mainShow.Options().clkColor),
                                            QApplication::palette());
        auto* clock = p.window.findChild<QLabel*>(QStringLiteral("Clock"));
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->palette().color(QPalette::Window).rgb(), sc.clockBackground);
        EXPECT_EQ(clock->palette().color(QPalette::WindowText).rgb(), sc.clockText);
        EXPECT_GE(ContrastRatio(sc.clockText, sc.clockBackground), kReadableContrast);
        EXPECT_TRUE(p.window.grab().save(pictures + QStringLiteral("/main-window-%1.png").arg(name)));

        auto* dialog = p.window.findChild<CueEditorDialog*>();
        test::WhenShown(dialog, [&, dialog] {
            dialog->grab().save(pictures + QStringLiteral("/cue-editor-%1.png").arg(name));
            dialog->findChild<QPushButton*>(QStringLiteral("btnExit"))->click();
        });
        for (QPushButton* b : p.window.findChildren<QPushButton*>())
            if (b->text() == "Edit") b->click();
        EXPECT_TRUE(QFileInfo::exists(pictures + QStringLiteral("/cue-editor-%1.png").arg(name)));
        p.window.close();
    }
    IniFile ini(dir.file("program/norvane.ini"));
    ini.WriteInteger("Settings", "DarkColor", 0);
    ini.UpdateFile();
}

}  // namespace
}  // namespace nv
