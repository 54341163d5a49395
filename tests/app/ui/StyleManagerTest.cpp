/*
 * Tests StyleManager's catalogue and Apply: the name list holds every installed Qt style plus the
 * manager's own palettes, each palette runs on Fusion with its window colour, menu captions and
 * lower-case style names resolve to one spelling, and unknown names fail without touching the
 * active style or the palette. The application's style and palette are global, so the fixture
 * creates the application first and puts Fusion back after each test.
 */
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "UiTestSupport.h"
#include "app/ui/StyleManager.h"

using namespace nv;

namespace {

class StyleManagerTest : public ::testing::Test {
  protected:
    // Widgets and styles need the application object before any test body runs.
    StyleManagerTest() { nv::test::EnsureApplication(); }
    // Later tests in this program measure widgets; leave them the plain Fusion style.
    ~StyleManagerTest() override { StyleManager().Apply(QStringLiteral("Fusion")); }
};

TEST_F(StyleManagerTest, NamesHoldTheInstalledStylesAndOurPalettes) {
    const QStringList names = StyleManager::StyleNames();
    EXPECT_TRUE(names.contains(StyleManager::kDefaultStyle));
    EXPECT_EQ(StyleManager::kDefaultStyle, "Charcoal Dark Slate");
    // Each QStyleFactory key must be in the list, so the list covers every style installed here.
    for (const QString& key : QStyleFactory::keys())
        EXPECT_TRUE(names.contains(key)) << qPrintable(key);
    EXPECT_GE(StyleManager::PaletteNames().size(), 3);
    // removeDuplicates returns how many entries it dropped, so 0 means every name is distinct; the
    // copy is needed because names is const.
    QStringList unique = names;
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

TEST_F(StyleManagerTest, ApplyingAPaletteRunsOnFusionWithItsColours) {
    StyleManager styles;
    // A new manager reports no active style until an Apply succeeds.
    EXPECT_TRUE(styles.ActiveStyle().isEmpty());
    for (const QString& name : StyleManager::PaletteNames()) {
        SCOPED_TRACE(qPrintable(name));
        ASSERT_TRUE(styles.Apply(name));
        EXPECT_EQ(styles.ActiveStyle(), name);
        // Qt style names are compared in lower case because their case varies.
        EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
        QPalette expected;
        // NamedPalette fills expected and reports whether the name is a palette; an ASSERT failure
        // here ends the whole test, not only this name.
        ASSERT_TRUE(StyleManager::NamedPalette(name, expected));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), expected.color(QPalette::Window));
        // A dark palette has its window darker than its text.
        EXPECT_LT(expected.color(QPalette::Window).lightness(),
                  expected.color(QPalette::WindowText).lightness())
            << "a dark palette";
    }
}

TEST_F(StyleManagerTest, MenuCaptionsAndQtStyleNamesApply) {
    StyleManager styles;
    // The '&' of a menu caption is dropped, and "fusion" comes back spelled as "Fusion".
    EXPECT_TRUE(styles.Apply(QStringLiteral("&Charcoal Dark Slate")));
    EXPECT_EQ(styles.ActiveStyle(), "Charcoal Dark Slate");
    EXPECT_TRUE(styles.Apply(QStringLiteral("fusion")));
    EXPECT_EQ(styles.ActiveStyle(), "Fusion");
}

TEST_F(StyleManagerTest, UnknownNamesFailAndChangeNothing) {
    StyleManager styles;
    // Sets a known palette first, so each failed Apply below can be checked against it.
    ASSERT_TRUE(styles.Apply(QStringLiteral("Midnight Blue")));
    const QColor window = QApplication::palette().color(QPalette::Window);
    // The empty name and "Charcoal", a prefix of a real palette, both fail, so a name must match
    // whole.
    for (const char* name : {"No Such Style", "", "Charcoal"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(styles.Apply(QString::fromLatin1(name)));
        EXPECT_EQ(styles.ActiveStyle(), "Midnight Blue");
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), window);
    }
}

}  // namespace
