// The web remote end to end: Chromium loads the page from velmori, the page shows the show of a
// headless norvane, its buttons sound and silence cues in a PulseAudio null sink, it follows a
// cue fired over OSC, and it finds norvane again after a restart. Pages without the key are
// refused. A phone-sized screenshot of the page is kept beside the test's build files.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "BrowserDriver.h"
#include "ConnectionFlood.h"
#include "remote/osc/OSCQt.h"
#include "remote/osc/TOSCMessage.h"
#include "support/FileLimit.h"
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

    // A page without the key is turned away, says why, and shows itself offline.
    const int stranger = browser.Call(Req("open", {{"url", rig.PageUrl(false)}}), 20000, &error).toInt(-1);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    browser.Call(Req("waitLog", {{"page", stranger}, {"text", "(no key:"}, {"timeoutMs", 10000}}), 15000,
                 &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(browser.Call(Req("offline", {{"page", stranger}}), 5000).toBool());
    EXPECT_FALSE(program.LogText().contains(rig.SocketUrl().section('=', 1))) << "the key is in the log";
    EXPECT_TRUE(program.WaitForLog("WSRefused: ", 5000));
    browser.Call(Req("closePage", {{"page", stranger}}), 5000);

    // The operator's phone: the list arrives, names as the show has them.
    const int phone =
        browser.Call(Req("open", {{"url", rig.PageUrl()}, {"width", 390}, {"height", 844}, {"colorScheme", "dark"}}),
                     20000, &error)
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
    EXPECT_FALSE(portrait.value("logVisible").toBool()) << "the log shows without being asked for";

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
    // The page shows what plays; a phone-sized picture of it, dark and light, for the notes.
    EXPECT_TRUE(WaitFor([&] { return !browser.Call(Req("playing", {{"page", phone}}), 5000).toArray().isEmpty(); }, 5000))
        << "the page does not show the playing cue";
    const QString shots = QStringLiteral(NV_WEB_SCREENSHOT_FOLDER);
    QDir().mkpath(shots);
    browser.Call(Req("screenshot", {{"page", phone}, {"path", shots + "/web-remote-phone.png"}}), 10000, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const int light = browser
                          .Call(Req("open", {{"url", rig.PageUrl()}, {"width", 390}, {"height", 844}, {"colorScheme", "light"}}),
                                20000, &error)
                          .toInt(-1);
    browser.Call(Req("waitRows", {{"page", light}, {"count", 3}, {"timeoutMs", 10000}}), 15000, &error);
    Pump(700);
    browser.Call(Req("screenshot", {{"page", light}, {"path", shots + "/web-remote-phone-light.png"}}), 10000, &error);
    browser.Call(Req("closePage", {{"page", light}}), 5000);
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

    // The program goes away and comes back: the page shows itself offline meanwhile, finds the
    // program again and reloads the list.
    const int loadsBefore = program.LogCount("WSRcvd: load");
    program.StopAllAndTerminate();
    EXPECT_TRUE(WaitFor([&] { return browser.Call(Req("offline", {{"page", phone}}), 5000).toBool(); }, 10000));
    browser.Call(Req("screenshot", {{"page", phone}, {"path", shots + "/web-remote-offline.png"}}), 10000, &error);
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
    EXPECT_FALSE(landscape.value("logVisible").toBool());
    browser.Call(Req("screenshot", {{"page", phone}, {"path", shots + "/web-remote-landscape.png"}}), 10000, &error);
    EXPECT_GE(landscape.value("smallestButton").toDouble(), 44);

    // Switched off, the page server is gone.
    program.Command(QStringLiteral("webremote off"));
    EXPECT_TRUE(WaitFor([&] { return program.Errors().contains("closing on request"); }, 5000));
}

// Starts the rig and the browser, or says why not.
#define START_RIG(rig, browser, tones)                                                      \
    if (BrowserDriver::ScriptFolder().isEmpty())                                            \
        GTEST_SKIP() << "chromium or playwright-core is missing: run scripts/setup.sh";     \
    WebRemoteRig rig;                                                                       \
    {                                                                                       \
        QString why_;                                                                       \
        bool skip_ = false;                                                                 \
        if (!rig.Start(tones, &why_, &skip_)) {                                             \
            if (skip_) GTEST_SKIP() << why_.toStdString();                                  \
            FAIL() << why_.toStdString();                                                   \
        }                                                                                   \
    }                                                                                       \
    QDir().mkpath(rig.Folder("profile"));                                                   \
    BrowserDriver browser(rig.Folder("profile"));                                           \
    {                                                                                       \
        QString why_;                                                                       \
        ASSERT_TRUE(browser.Ready(&why_)) << why_.toStdString();                            \
    }

QByteArray OscString(const char* address, const QString& text) {
    TOSCMessage m(address);
    m.AddString(text.toStdString());
    return ToQByteArray(m.ToOSCBytes());
}

// How long the program takes to answer "ping" from `socket`, in ms; -1 when no answer came within
// `timeoutMs`.
double PingMs(QUdpSocket& socket, quint16 oscPort, int timeoutMs) {
    while (socket.hasPendingDatagrams())
        socket.receiveDatagram();
    QElapsedTimer t;
    t.start();
    socket.writeDatagram(OscString("/nvsound", QStringLiteral("ping")), QHostAddress::LocalHost, oscPort);
    while (t.elapsed() < timeoutMs) {
        socket.waitForReadyRead(5);
        while (socket.hasPendingDatagrams())
            if (socket.receiveDatagram().data() == "/reply/ping pong") return double(t.nsecsElapsed()) / 1e6;
        Pump(1);
    }
    return -1;
}

// Every phone sees the show as it is: a cue deleted at the desk leaves the open page at once. A
// tap on a line the page still showed from before gets its answer on the page, no box waits at the
// desk, and the next tap fires at once.
TEST(WebRemote, EveryPageSeesTheShowAsItIsAndAStaleTapWaitsOnNobody) {
    const std::vector<RigTone> tones = {{"One", 440, 20}, {"Two", 660, 20}, {"Three", 880, 20}, {"Four", 1000, 20}};
    START_RIG(rig, browser, tones);
    NorvaneInstance& program = rig.Program();
    QString error;
    const int phone = browser.Call(Req("open", {{"url", rig.PageUrl()}}), 20000, &error).toInt(-1);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    browser.Call(Req("waitRows", {{"page", phone}, {"count", 4}, {"timeoutMs", 10000}}), 15000, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    QElapsedTimer deleted;
    deleted.start();
    program.Command(QStringLiteral("delete 4"));
    browser.Call(Req("waitRows", {{"page", phone}, {"count", 3}, {"timeoutMs", 10000}}), 15000, &error);
    const qint64 deleteMs = deleted.elapsed();
    ASSERT_TRUE(error.isEmpty()) << "the page still shows the deleted cue: " << error.toStdString()
                                 << program.Errors().toStdString();
    std::printf("delete-to-page (with the driver's round trip): %lld ms\n", static_cast<long long>(deleteMs));

    // The page still shows a line 4 from before: its tap is answered on the page.
    browser.Call(Req("staleRow", {{"page", phone}, {"line", 4}}), 5000);
    browser.Call(Req("tap", {{"page", phone}, {"row", 3}}), 5000, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    browser.Call(Req("waitMessage", {{"page", phone}, {"text", "goto 4"}, {"timeoutMs", 5000}}), 8000, &error);
    EXPECT_TRUE(error.isEmpty()) << "no answer on the page: " << error.toStdString();
    // The next tap fires at once: line 2, then Play, and it sounds.
    browser.Call(Req("tap", {{"page", phone}, {"row", 1}}), 5000, &error);
    EXPECT_TRUE(program.WaitForLog("WSRcvd: goto 2", 5000));
    const double tapAt = browser.Call(Req("tap", {{"page", phone}, {"button", "Play"}}), 5000, &error).toDouble();
    ASSERT_TRUE(WaitFor([&] { return SoundingNow(rig, 660, 0.1, 0.05); }, 5000)) << "the next tap did not sound";
    std::printf("stale tap, then Play to sound (within %.0f ms of the tap)\n",
                double(QDateTime::currentMSecsSinceEpoch()) - tapAt);
    // No box: the desk's operator heard of it in the status row (standard error here).
    const QString errors = QString::fromUtf8(program.Errors());
    EXPECT_FALSE(errors.contains("Remote position error (error)")) << "a box was opened";
    EXPECT_TRUE(errors.contains("[remote] Remote position error")) << errors.toStdString();
}

// Strangers flood the page server and the WebSocket port, idle and trickling: a phone still loads
// the page and gets the list, and the show goes on sounding. One datagram full of "move" holds
// neither ping nor the show.
TEST(WebRemote, FloodsLeaveThePageLoadingAndTheShowSounding) {
    RaiseFileLimit();
    START_RIG(rig, browser, kTones);
    NorvaneInstance& program = rig.Program();
    QString error;
    ASSERT_TRUE(OscSend(program.OscPort(), "/nvsound", "s", {"play 1"}));
    ASSERT_TRUE(WaitFor([&] { return SoundingNow(rig, 440, 0.3, 0.05); }, 8000)) << "the first cue did not sound";

    const QJsonObject quiet = browser.Call(Req("openTimed", {{"url", rig.PageUrl()}}), 20000, &error).toObject();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    {
        ConnectionFlood idlePage(QHostAddress(QStringLiteral("127.0.0.2")), rig.PagePort(), 500, ConnectionFlood::Kind::Idle);
        ConnectionFlood idleSocket(QHostAddress(QStringLiteral("127.0.0.2")), rig.SocketPort(), 500, ConnectionFlood::Kind::Idle);
        ConnectionFlood slowPage(QHostAddress(QStringLiteral("127.0.0.3")), rig.PagePort(), 80, ConnectionFlood::Kind::Slow);
        ConnectionFlood slowSocket(QHostAddress(QStringLiteral("127.0.0.3")), rig.SocketPort(), 80, ConnectionFlood::Kind::Slow);
        Pump(3000);
        const QJsonObject loaded = browser.Call(Req("openTimed", {{"url", rig.PageUrl()}}), 20000, &error).toObject();
        ASSERT_TRUE(error.isEmpty()) << "the page did not load under the flood: " << error.toStdString();
        const int page = loaded.value("page").toInt();
        browser.Call(Req("waitRows", {{"page", page}, {"count", 3}, {"timeoutMs", 10000}}), 15000, &error);
        EXPECT_TRUE(error.isEmpty()) << "no list under the flood: " << error.toStdString();
        std::printf("page load under the floods: %d ms | without: %d ms\n", loaded.value("ms").toInt(),
                    quiet.value("ms").toInt());
        EXPECT_TRUE(SoundingNow(rig, 440, 1.0, 0.05)) << "the show stopped sounding under the flood";
    }

    // One datagram of about 65 KB of "move-" commands (back, so the tone plays on): ping is answered meanwhile.
    QUdpSocket asker;
    ASSERT_TRUE(asker.bind(QHostAddress::LocalHost, 0));
    const double idleMs = PingMs(asker, static_cast<quint16>(program.OscPort()), 5000);
    ASSERT_GE(idleMs, 0) << "no answer to ping";
    QString moves;
    while (moves.size() < 64000)
        moves += QStringLiteral("move-\x1E");
    QUdpSocket flooder;
    ASSERT_EQ(flooder.writeDatagram(OscString("/nvsound", moves), QHostAddress::LocalHost,
                                    static_cast<quint16>(program.OscPort())),
              OscString("/nvsound", moves).size());
    Pump(50);
    const double busyMs = PingMs(asker, static_cast<quint16>(program.OscPort()), 10000);
    EXPECT_GE(busyMs, 0) << "ping went unanswered behind the datagram of moves";
    std::printf("ping behind a 65 KB datagram of move: %.1f ms | idle: %.1f ms\n", busyMs, idleMs);
    EXPECT_TRUE(SoundingNow(rig, 440, 0.3, 0.05)) << "the show stopped sounding";
}

}  // namespace
}  // namespace nv::test
