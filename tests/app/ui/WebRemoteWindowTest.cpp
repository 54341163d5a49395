// The web remote in the window: Options > Enable Web Remote opens the server and the QR window,
// the indicator shows "!" while a page is connected, and unticking closes it all again. The QR
// code itself is checked for its structure (size, quiet zone, finder patterns).
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QWebSocket>

#include "CueBytes.h"
#include "FreePort.h"
#include "TempDir.h"
#include "TestEventLoop.h"
#include "UiTestSupport.h"
#include "WindowProgram.h"
#include "app/core/RemoteControl.h"
#include "app/core/WebRemoteControl.h"
#include "app/ui/WebRemoteQrWindow.h"
#include "audio/engine/Engine.h"
#include "remote/web/WebRemoteServer.h"
#include "support/IniFile.h"

namespace {

using namespace nv;

bool Dark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

TEST(WebRemoteQr, OnePixelPerModuleWithAQuietZoneOfFour) {
    const QString address = QStringLiteral("http://192.168.1.20:8880/?key=0123456789abcdef0123456789abcdef");
    const QImage image = WebRemoteQrWindow::QrImage(address);
    ASSERT_FALSE(image.isNull());
    const int modules = image.width() - 8;
    EXPECT_EQ(image.width(), image.height());
    // A QR symbol is 17 + 4 * version modules wide; this address needs more than version 1.
    EXPECT_EQ((modules - 17) % 4, 0);
    EXPECT_GT(modules, 21);
    for (int i = 0; i < image.width(); ++i)
        for (int q = 0; q < 4; ++q) {
            ASSERT_FALSE(Dark(image, i, q)) << "quiet zone at top";
            ASSERT_FALSE(Dark(image, q, i)) << "quiet zone at left";
            ASSERT_FALSE(Dark(image, i, image.height() - 1 - q)) << "quiet zone at bottom";
            ASSERT_FALSE(Dark(image, image.width() - 1 - q, i)) << "quiet zone at right";
        }
    // The three finder patterns: a dark 7x7 ring around a light ring around a dark 3x3 centre.
    for (auto [ox, oy] : {std::pair{4, 4}, std::pair{4 + modules - 7, 4}, std::pair{4, 4 + modules - 7}}) {
        EXPECT_TRUE(Dark(image, ox, oy));
        EXPECT_TRUE(Dark(image, ox + 6, oy + 6));
        EXPECT_FALSE(Dark(image, ox + 1, oy + 1));
        EXPECT_TRUE(Dark(image, ox + 3, oy + 3));
    }
    EXPECT_NE(WebRemoteQrWindow::QrImage(address + "x"), image);
}

class WebRemoteWindowTest : public test::WindowTest {
  protected:
    WebRemoteWindowTest() : WindowTest(3) {
        wsPort = test::FreeTcpPorts(1);
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteInteger("Settings", "WebRemotePort", wsPort);
        ini.UpdateFile();
    }

    int wsPort = 0;
};

TEST_F(WebRemoteWindowTest, TheMenuEntryRunsTheServerTheIndicatorAndTheQrWindow) {
    test::WindowProgram p(dir.file("program/norvane"), show);
    auto* indicator = p.window.findChild<QToolButton*>(QStringLiteral("WebRemoteIndicator"));
    auto* entry = p.window.findChild<QAction*>(QStringLiteral("menWebRemote"));
    ASSERT_TRUE(indicator && entry);
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_TRUE(indicator->toolTip().endsWith(QStringLiteral(":8880")));

    entry->trigger();
    WebRemoteControl& web = p.mainShow.Remote().Web();
    EXPECT_TRUE(web.Enabled());
    EXPECT_TRUE(entry->isChecked());
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->text(), QString());
    // The QR window shows the page's address with its key, on the port of velmori.ini (none: 8880).
    auto* qr = p.window.findChild<QDialog*>(QStringLiteral("WebRemoteQR"));
    ASSERT_TRUE(qr);
    EXPECT_TRUE(qr->isVisible());
    const QString address = qr->findChild<QLabel*>(QStringLiteral("AddressLabel"))->text();
    EXPECT_TRUE(address.contains(QStringLiteral(":8880/?key=") + web.Settings().key))
        << address.toStdString();
    EXPECT_EQ(web.Settings().key.size(), 32);
    // The key is kept for the next start.
    EXPECT_EQ(IniFile(dir.file("program/norvane.ini")).ReadString("Settings", "WebRemoteKey", ""),
              web.Settings().key);

    QWebSocket page(QStringLiteral("http://127.0.0.1:8880"));
    page.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/?key=%2").arg(wsPort).arg(web.Settings().key)));
    ASSERT_TRUE(test::PumpUntil([&] { return indicator->text() == QStringLiteral("!"); }));
    page.close();
    ASSERT_TRUE(test::PumpUntil([&] { return indicator->text().isEmpty(); }));
    EXPECT_TRUE(indicator->isVisible());

    entry->trigger();
    EXPECT_FALSE(web.Enabled());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(web.Server()->Listening());
}

}  // namespace
