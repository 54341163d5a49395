// The web remote end to end: Chromium loads the page from velmori, the page shows the show of a
// headless norvane, its buttons sound and silence cues in a PulseAudio null sink, it follows a
// cue fired over OSC, and it finds norvane again after a restart. Pages without the key are
// refused. A phone-sized screenshot of the page is kept beside the test's build files.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>

#include "BrowserDriver.h"
#include "ToneLevels.h"
#include "WebRemoteRig.h"
#include "remote/OscTools.h"

namespace nv::test {
namespace {

constexpr double kWindowSeconds = 0.05;

const std::vector<RigTone> kTones = {{"Intro", 440, 20}, {"Thunder & rain", 660, 20}, {"Bows", 880, 20}};

QJsonObject Req(const char* op, std::initializer_list<QPair<QString, QJsonValue>> args = {}) {
    QJsonObject o{{"op", op}};
    for (const auto& a : args)
        o.insert(a.first, a.second);
    return o;
}

// Whether the tone's level in the last `seconds` of the recording is above `level`.
bool SoundingNow(const WebRemoteRig& rig, double hz, double seconds, double level) {
    const std::vector<double> levels = rig.Levels(hz);
    const auto n = static_cast<std::size_t>(seconds / kWindowSeconds);
    if (levels.size() < n) return false;
    for (std::size_t i = levels.size() - n; i < levels.size(); ++i)
        if (levels[i] < level) return false;
    return true;
}

bool SilentNow(const WebRemoteRig& rig, double hz, double seconds, double level) {
    const std::vector<double> levels = rig.Levels(hz);
    const auto n = static_cast<std::size_t>(seconds / kWindowSeconds);
    if (levels.size() < n) return false;
    for (std::size_t i = levels.size() - n; i < levels.size(); ++i)
        if (levels[i] > level) return false;
    return true;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done()) return true;
        Pump(50);
    }
    return done();
}

TEST(WebRemote, APhoneRunsTheShowThroughThePage) {
    if (BrowserDriver::ScriptFolder().isEmpty())
        GTEST_SKIP() << "chromium or playwright-core is missing: run scripts/setup.sh";
    if (!OscToolsInstalled()) GTEST_SKIP() << "oscsend is not installed";
    WebRemoteRig rig;
    QString why;
    bool skip = false;
    if (!rig.Start(kTones, &why, &skip)) {
        if (skip) GTEST_SKIP() << why.toStdString();
        FAIL() << why.toStdString();
    }
    NorvaneInstance& program = rig.Program();
    struct Diagnostics {
        NorvaneInstance& p;
        ~Diagnostics() {
            if (::testing::Test::HasFailure())
                std::cout << "program output:\n"
                          << p.Errors().toStdString() << "LogFile.txt:\n"
                          << p.LogText().toStdString();
        }
    } diagnostics{program};

    QDir().mkpath(rig.Folder("profile"));
    BrowserDriver browser(rig.Folder("profile"));
    ASSERT_TRUE(browser.Ready(&why)) << why.toStdString();
    QString error;

    // A page without the key is turned away, and says so.
    const int stranger = browser.Call(Req("open", {{"url", rig.PageUrl(false)}}), 20000, &error).toInt(-1);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    browser.Call(Req("waitLog", {{"page", stranger}, {"text", "no valid key"}, {"timeoutMs", 10000}}), 15000,
                 &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(program.WaitForLog("WSRefused: ", 5000));
    browser.Call(Req("closePage", {{"page", stranger}}), 5000);

    // The operator's phone: the list arrives, names as the show has them.
    const int phone =
        browser.Call(Req("open", {{"url", rig.PageUrl()}, {"width", 390}, {"height", 844}}), 20000, &error)
            .toInt(-1);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    browser.Call(Req("waitRows", {{"page", phone}, {"count", 3}, {"timeoutMs", 10000}}), 15000, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QJsonArray rows = browser.Call(Req("rows", {{"page", phone}}), 5000).toArray();
    EXPECT_EQ(rows, (QJsonArray{"Intro", "Thunder & rain", "Bows"}));
    EXPECT_TRUE(program.WaitForLog("WSRcvd: load", 5000));
    // It shows where the show stands: the first cue is selected at the start.
    browser.Call(Req("waitActive", {{"page", phone}, {"row", 0}, {"timeoutMs", 5000}}), 8000, &error);
    EXPECT_TRUE(error.isEmpty()) << "the page does not show the selection: " << error.toStdString();
    const QJsonObject portrait = browser.Call(Req("layout", {{"page", phone}}), 5000).toObject();
    EXPECT_TRUE(portrait.value("buttonsVisible").toBool());
    EXPECT_TRUE(portrait.value("listVisible").toBool());
    EXPECT_GE(portrait.value("smallestButton").toDouble(), 44);
    const QString shot = QStringLiteral(NV_WEB_SCREENSHOT_FOLDER) + "/web-remote-phone.png";
    QDir().mkpath(QFileInfo(shot).absolutePath());
    browser.Call(Req("screenshot", {{"page", phone}, {"path", shot}}), 10000, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    // Tap the second cue, then Play: it sounds. Stop silences it.
    browser.Call(Req("tap", {{"page", phone}, {"row", 1}}), 5000, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(program.WaitForLog("WSRcvd: goto 2", 5000));
    browser.Call(Req("waitActive", {{"page", phone}, {"row", 1}, {"timeoutMs", 5000}}), 8000, &error);
    EXPECT_TRUE(error.isEmpty()) << "the page did not follow its own tap: " << error.toStdString();
    browser.Call(Req("tap", {{"page", phone}, {"button", "Play"}}), 5000, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(WaitFor([&] { return SoundingNow(rig, 660, 0.3, 0.05); }, 8000))
        << "the second cue was not heard";
    EXPECT_TRUE(SilentNow(rig, 440, 0.3, 0.01));
    browser.Call(Req("tap", {{"page", phone}, {"button", "Stop"}}), 5000, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(WaitFor([&] { return SilentNow(rig, 660, 0.5, 0.01); }, 8000))
        << "Stop did not silence the cue";

    // A cue fired over OSC moves the page's selection with it.
    browser.Call(Req("forgetActive", {{"page", phone}}), 5000);
    ASSERT_TRUE(OscSend(program.OscPort(), "/nvsound", "s", {"play 3"}));
    browser.Call(Req("waitActive", {{"page", phone}, {"row", 2}, {"timeoutMs", 8000}}), 10000, &error);
    EXPECT_TRUE(error.isEmpty()) << "the page did not follow the OSC cue: " << error.toStdString();
    EXPECT_TRUE(WaitFor([&] { return SoundingNow(rig, 880, 0.3, 0.05); }, 8000))
        << "the OSC cue was not heard";

    // The program goes away and comes back: the page finds it again and reloads the list.
    const int loadsBefore = program.LogCount("WSRcvd: load");
    ASSERT_TRUE(rig.Restart(&why)) << why.toStdString();
    browser.Call(Req("waitLog", {{"page", phone}, {"text", "Retry Connect"}, {"timeoutMs", 10000}}), 12000,
                 &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(WaitFor([&] { return program.LogCount("WSRcvd: load") > loadsBefore; }, 15000))
        << "the page did not come back";
    browser.Call(Req("waitRows", {{"page", phone}, {"count", 3}, {"timeoutMs", 10000}}), 12000, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    browser.Call(Req("tap", {{"page", phone}, {"button", "Next"}}), 5000, &error);
    EXPECT_TRUE(program.WaitForLog("WSRcvd: next", 5000));

    // Turned sideways, everything still fits.
    browser.Call(Req("viewport", {{"page", phone}, {"width", 844}, {"height", 390}}), 5000);
    const QJsonObject landscape = browser.Call(Req("layout", {{"page", phone}}), 5000).toObject();
    EXPECT_TRUE(landscape.value("buttonsVisible").toBool());
    EXPECT_TRUE(landscape.value("listVisible").toBool());
    EXPECT_TRUE(landscape.value("logVisible").toBool());
    EXPECT_GE(landscape.value("smallestButton").toDouble(), 44);

    // Switched off, the page server is gone.
    program.Command(QStringLiteral("webremote off"));
    EXPECT_TRUE(WaitFor([&] { return program.Errors().contains("closing on request"); }, 5000));
}

}  // namespace
}  // namespace nv::test
