// The Set Defaults dialog offscreen, opened from the Options menu of the real window: its
// captions and hints, the device list reload, and a Save that writes the settings and closes it.
// A picture of it goes to the build folder's screenshots for people to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "CueBytes.h"
#include "TempDir.h"
#include "UiTestSupport.h"
#include "WindowProgram.h"
#include "app/ui/DefaultsDialog.h"
#include "audio/engine/Engine.h"
#include "cuelist/Settings.h"
#include "remote/link/OscLink.h"

namespace nv {
namespace {

class DefaultsDialogTest : public test::WindowTest {};

TEST_F(DefaultsDialogTest, OpensFromOptionsShowsItsHintsAndSaves) {
    test::WindowProgram p(dir.file("program/norvane"), show);
    QAction* entry = p.window.findChild<QAction*>("menDefaults");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Set Defaults");
    const int listen = p.mainShow.Remote().Osc()->ListenPort();
    // The device chosen before is no longer there: the list shows what there is now.
    p.mainShow.Options().device = 5;

    bool checked = false;
    QTimer::singleShot(0, &p.window, [&] {
        auto* dialog = p.window.findChild<DefaultsDialog*>();
        ASSERT_NE(dialog, nullptr);
        test::WhenShown(dialog, [&, dialog] {
            EXPECT_EQ(dialog->windowTitle(), "Defaults");
            const struct {
                QWidget* control;
                const char* hint;
            } hints[] = {
                {dialog->fadeEdit(), "Default fade time when Fade All clicked"},
                {dialog->volumeEdit(), "Set to less than 100 to allow headroom"},
                {dialog->deviceLabel(), "Click to reload Device list"},
                {dialog->oscHostEdit(), "IP address to Connect to"},
                {dialog->oscSendEdit(), "Port # to Send out"},
                {dialog->oscListenEdit(), "Port # to Listen to"},
                {dialog->mixerIpEdit(), "Mixer IP address"},
                {dialog->mixerPortEdit(), "Port # Mixer listens to"},
                {dialog->rangeEdit(), "Begin-End Channel range of mics"},
                {dialog->pollButton(), "Find ArtNet units"},
            };
            for (const auto& h : hints)
                EXPECT_EQ(h.control->toolTip(), QString::fromLatin1(h.hint));
            EXPECT_EQ(dialog->volumeEdit()->maxLength(), 3);
            EXPECT_EQ(dialog->oscHostEdit()->maxLength(), 16);
            EXPECT_EQ(dialog->rangeEdit()->maxLength(), 5);
            EXPECT_EQ(dialog->oscListenEdit()->text(), QString::number(listen));
            EXPECT_TRUE(dialog->noneButton()->isChecked());
            EXPECT_FALSE(dialog->pollButton()->isEnabled());
            EXPECT_GE(dialog->width(), 230);
            EXPECT_GE(dialog->height(), 544);

            // A reload shows the devices as they are now, the choice kept inside the list.
            EXPECT_EQ(dialog->deviceList()->currentIndex(), dialog->deviceList()->count() - 1);
            dialog->deviceLabel()->click();
            EXPECT_EQ(dialog->deviceList()->count(), p.mainShow.Devices().DeviceNames().size());
            EXPECT_EQ(dialog->deviceList()->currentIndex(), dialog->deviceList()->count() - 1);
            EXPECT_EQ(dialog->deviceList()->toolTip(), dialog->deviceList()->currentText());

            const QString pictures = QStringLiteral(NV_SCREENSHOT_DIR);
            QDir().mkpath(pictures);
            EXPECT_TRUE(dialog->grab().save(pictures + "/defaults-dialog.png"));

            dialog->fadeEdit()->setText("3");
            dialog->rangeEdit()->setText("2-4");
            checked = true;
            dialog->saveButton()->click();
        });
    });
    entry->trigger();
    EXPECT_TRUE(checked);
    EXPECT_EQ(p.window.findChild<DefaultsDialog*>(), nullptr);
    Settings ini(dir.file("program/norvane.ini"));
    EXPECT_EQ(ini.ReadInt(SettingKey::FadeDur), 3);
    EXPECT_EQ(ini.ReadInt(SettingKey::MixerStart), 2);
    EXPECT_EQ(ini.ReadInt(SettingKey::MixerEnd), 4);
    EXPECT_EQ(ini.ReadInt(SettingKey::OSCListen), listen);
    EXPECT_EQ(p.mainShow.Remote().Osc()->ListenPort(), listen);
    EXPECT_EQ(ini.ReadInt(SettingKey::Device), p.mainShow.Devices().DeviceNames().size());
    p.mainShow.FormCloseQuery();
    p.mainShow.FormClose(true);
}

}  // namespace
}  // namespace nv
