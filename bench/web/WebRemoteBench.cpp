// The web remote's speed, through velmori and Debian's Chromium on loopback, heard in a private
// PulseAudio null sink:
//   tap-to-sound: a tap on Play in the page until the cue's first sample in the recording, beside
//     paplay (a plain player started at a known moment) measured on the same recording clock;
//   50 pages while 16 cues play: commands sent from every page against those the program logged,
//     and how long a new selection takes to show on all 50 pages;
//   the program's own share of that: 50 plain WebSocket clients in this process, no browser, from
//     "goto" sent by one of them to "next" read by the last.
// Figures are printed, median and worst; nothing is asserted.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QWebSocket>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchGuard.h"
#include "BrowserDriver.h"
#include "TestShowFiles.h"
#include "ToneLevels.h"
#include "WebRemoteRig.h"
#include "remote/OscTools.h"

using namespace nv::test;

namespace {

constexpr int kCues = 16;
constexpr int kTaps = 12;
constexpr int kPages = 50;
constexpr int kRounds = 10;

QJsonObject Req(const char* op, std::initializer_list<QPair<QString, QJsonValue>> args = {}) {
    QJsonObject o{{"op", op}};
    for (const auto& a : args)
        o.insert(a.first, a.second);
    return o;
}

// The first sample from `fromMs` on (recording clock) louder than the threshold; ms or -1.
double FirstSoundMs(const std::vector<float>& s, double fromMs) {
    const auto from = static_cast<std::size_t>(std::max(0.0, fromMs) * WebRemoteRig::kRate / 1000);
    for (std::size_t i = from; i < s.size(); ++i)
        if (std::fabs(s[i]) > 0.02f) return 1000.0 * double(i) / WebRemoteRig::kRate;
    return -1;
}

bool QuietSince(const std::vector<float>& s, double ms) {
    const auto n = static_cast<std::size_t>(ms * WebRemoteRig::kRate / 1000);
    if (s.size() < n) return false;
    for (std::size_t i = s.size() - n; i < s.size(); ++i)
        if (std::fabs(s[i]) > 0.005f) return false;
    return true;
}

// When the recording's first sample was taken (ms since the epoch): the latest estimate "now
// minus what has been recorded" is never earlier than the truth, so the smallest one seen is the
// closest. Kept up to date by every wait.
QString gRecording;
double gRecordingStartMs = 1e300;

void Calibrate() {
    const qint64 bytes = QFileInfo(gRecording).size();
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    gRecordingStartMs = std::min(gRecordingStartMs, now - 1000.0 * double(bytes / 2) / WebRemoteRig::kRate);
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        Calibrate();
        if (done()) return true;
        Pump(5);
    }
    return done();
}

struct Stats {
    double median = 0, worst = 0;
    int n = 0;
};

Stats Of(std::vector<double> v) {
    Stats s;
    s.n = static_cast<int>(v.size());
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.worst = v.back();
    return s;
}

// From "goto" sent by one plain client to "next" read by all of them, per round; the clients are
// this process's own sockets, so what is left is the program's selection and its fan-out.
std::vector<double> ProgramFanOut(WebRemoteRig& rig, int clients, int rounds) {
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    std::vector<QString> last(static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i) {
        auto s = std::make_unique<QWebSocket>();
        QObject::connect(s.get(), &QWebSocket::textMessageReceived,
                         [&last, i](const QString& text) { last[static_cast<std::size_t>(i)] = text; });
        s->open(QUrl(rig.SocketUrl()));
        sockets.push_back(std::move(s));
    }
    const bool open = WaitUntil(
        [&] {
            return std::all_of(sockets.begin(), sockets.end(),
                               [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
        },
        10000);
    std::vector<double> times;
    if (!open) {
        std::fprintf(stderr, "web: the plain clients could not all connect\n");
        return times;
    }
    for (int round = 0; round < rounds; ++round) {
        const int row = (round * 7 + 2) % kCues;
        const QString want = QStringLiteral("next%1").arg(row);
        for (auto& text : last)
            text.clear();
        QElapsedTimer t;
        t.start();
        sockets[static_cast<std::size_t>(round % clients)]->sendTextMessage(
            QStringLiteral("goto %1").arg(row + 1));
        // Waits here do not pump in 5 ms steps: the sockets are read as soon as they have data.
        while (t.elapsed() < 5000 &&
               !std::all_of(last.begin(), last.end(), [&](const QString& text) { return text == want; }))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (std::all_of(last.begin(), last.end(), [&](const QString& text) { return text == want; }))
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        // The program takes a limited number of messages a second from one client.
        WaitUntil([] { return false; }, 100);
    }
    for (auto& s : sockets)
        s->close();
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nv::bench::BenchGuard guard("web", std::chrono::minutes(20));
    if (BrowserDriver::ScriptFolder().isEmpty()) {
        nv::bench::CannotRun("web", "chromium or playwright-core missing; run scripts/setup.sh");
    }
    std::vector<RigTone> tones;
    for (int i = 0; i < kCues; ++i)
        tones.push_back({QStringLiteral("Cue %1").arg(i + 1), 400.0 + 40 * i, 60, 0.05});
    WebRemoteRig rig;
    QString why;
    bool skip = false;
    if (!rig.Start(tones, &why, &skip)) {
        if (skip) nv::bench::CannotRun("web", why.toStdString());
        std::printf("web: failed | %s\n", qPrintable(why));
        return 1;
    }
    QDir().mkpath(rig.Folder("profile"));
    auto browserOwner = std::make_unique<BrowserDriver>(rig.Folder("profile"));
    BrowserDriver& browser = *browserOwner;
    if (!browser.Ready(&why)) {
        std::printf("web: failed (%s)\n", qPrintable(why));
        return 1;
    }
    QString error;
    const int phone = browser.Call(Req("open", {{"url", rig.PageUrl()}}), 20000, &error).toInt(-1);
    browser.Call(Req("waitRows", {{"page", phone}, {"count", kCues}, {"timeoutMs", 10000}}), 12000, &error);
    if (!error.isEmpty()) {
        std::printf("web: failed (%s)\n", qPrintable(error));
        return 1;
    }

    // Tap on Play to the first sample, one cue at a time from silence.
    std::vector<double> tapToSound;
    gRecording = rig.Folder("recording.raw");
    WaitUntil([] { return false; }, 1000);
    for (int i = 0; i < kTaps; ++i) {
        browser.Call(Req("tap", {{"page", phone}, {"row", i}}), 5000, &error);
        browser.Call(Req("waitActive", {{"page", phone}, {"row", i}, {"timeoutMs", 5000}}), 6000, &error);
        WaitUntil([&] { return QuietSince(rig.Samples(), 300); }, 5000);
        const double tapMs =
            browser.Call(Req("tap", {{"page", phone}, {"button", "Play"}}), 5000, &error).toDouble();
        double heard = -1;
        WaitUntil([&] { return (heard = FirstSoundMs(rig.Samples(), tapMs - gRecordingStartMs - 100)) >= 0; },
                  5000);
        if (heard >= 0) tapToSound.push_back(heard - (tapMs - gRecordingStartMs));
        browser.Call(Req("tap", {{"page", phone}, {"button", "Stop"}}), 5000, &error);
    }
    // The same measure for paplay started at a known moment.
    std::vector<double> paplay;
    const QString wav = rig.Folder("paplay.wav");
    WriteSine(wav, 0.5, 1000, 0.3);
    for (int i = 0; i < kTaps; ++i) {
        WaitUntil([&] { return QuietSince(rig.Samples(), 300); }, 5000);
        QProcess p;
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        p.start(QStringLiteral("paplay"), {wav});
        double heard = -1;
        WaitUntil([&] { return (heard = FirstSoundMs(rig.Samples(), at - gRecordingStartMs - 100)) >= 0; },
                  5000);
        p.waitForFinished(5000);
        if (heard >= 0) paplay.push_back(heard - (at - gRecordingStartMs));
    }
    const Stats tap = Of(tapToSound), peer = Of(paplay);
    std::printf("web-tap-to-sound-median: %.1f ms | paplay-to-sound-median: %.1f ms\n", tap.median,
                peer.median);
    std::printf("web-tap-to-sound-worst: %.1f ms | paplay-to-sound-worst: %.1f ms\n", tap.worst, peer.worst);
    std::printf("web-tap-to-sound-samples: %d | paplay-samples: %d\n", tap.n, peer.n);
    std::fflush(stdout);

    // 16 cues sounding, 50 pages open.
    for (int i = 1; i <= kCues; ++i)
        OscSend(rig.Program().OscPort(), "/nvsound", "s", {QStringLiteral("play %1").arg(i)});
    std::vector<int> pages{phone};
    for (int i = 1; i < kPages; ++i) {
        const int p = browser.Call(Req("open", {{"url", rig.PageUrl()}}), 30000, &error).toInt(-1);
        if (p >= 0) pages.push_back(p);
    }
    for (int p : pages)
        browser.Call(Req("waitRows", {{"page", p}, {"count", kCues}, {"timeoutMs", 20000}}), 22000, &error);
    const int sounding = [&] {
        int n = 0;
        const auto s = rig.Samples();
        for (int i = 0; i < kCues; ++i) {
            const auto levels = ToneLevels(s, WebRemoteRig::kRate, 400.0 + 40 * i, WebRemoteRig::kWindow);
            if (!levels.empty() && levels.back() > 0.005) ++n;
        }
        return n;
    }();

    // Each round one page taps a row; every page must show it.
    std::vector<double> allPages;
    // The page that showed it first: the program's part and one renderer's; the rest of the spread
    // is the other renderers getting their turn.
    std::vector<double> firstPage;
    int sent = 0;
    // What the pages say they sent ("Goto N" once the message went out), before this part.
    const int pagesSentBefore = browser.Call(Req("countLog", {{"text", "Goto "}}), 20000).toInt();
    const int before = rig.Program().LogCount(QStringLiteral("WSRcvd: goto"));
    for (int round = 0; round < kRounds; ++round) {
        const int row = (round * 5 + 3) % kCues;
        std::vector<int> waits;
        for (int p : pages) {
            browser.Call(Req("forgetActive", {{"page", p}}), 5000);
        }
        // The pages wait without being asked anything more: their observers answer when the row
        // shows. The waits are all in place before the tap, so no question of the driver's
        // competes with the selection for the renderers.
        for (int p : pages)
            waits.push_back(
                browser.Send(Req("waitActive", {{"page", p}, {"row", row}, {"timeoutMs", 8000}})));
        WaitUntil([] { return false; }, 300);
        const double tapMs =
            browser.Call(Req("tap", {{"page", pages[round % pages.size()]}, {"row", row}}), 5000, &error)
                .toDouble();
        ++sent;
        double worst = 0;
        double first = 1e9;
        for (int id : waits) {
            const double at = browser.Wait(id, 8000, &error).toDouble();
            worst = std::max(worst, error.isEmpty() ? at - tapMs : 5000.0);
            if (error.isEmpty()) first = std::min(first, at - tapMs);
        }
        allPages.push_back(worst);
        firstPage.push_back(first);
    }
    // A burst: every page taps a row at the same moment; each must be logged once.
    std::vector<int> taps;
    for (std::size_t i = 0; i < pages.size(); ++i)
        taps.push_back(browser.Send(Req("tap", {{"page", pages[i]}, {"row", int(i % kCues)}})));
    for (int id : taps)
        browser.Wait(id, 10000);
    sent += static_cast<int>(pages.size());
    QElapsedTimer burst;
    burst.start();
    WaitUntil(
        [&] {
            return rig.Program().LogCount(QStringLiteral("WSRcvd: goto")) - before >=
                   browser.Call(Req("countLog", {{"text", "Goto "}}), 20000).toInt() - pagesSentBefore;
        },
        30000);
    const qint64 burstMs = burst.elapsed();
    const int logged = rig.Program().LogCount(QStringLiteral("WSRcvd: goto")) - before;
    const Stats sel = Of(allPages);
    const int pagesSent = browser.Call(Req("countLog", {{"text", "Goto "}}), 20000).toInt() - pagesSentBefore;
    const int pagesNotSent = browser.Call(Req("countLog", {{"text", "Not connected"}}), 20000).toInt();
    if (logged < sent) {
        NorvaneInstance& p = rig.Program();
        std::fprintf(stderr, "web: connected %d, disconnected %d, refused %d, dropped by rate %d\n",
                     p.LogCount("WSConnected"), p.LogCount("WSDisconnected"), p.LogCount("WSRefused: "),
                     p.LogCount("messages a second"));
        std::fprintf(
            stderr, "web: first page's log:\n%s\n",
            qPrintable(browser.Call(Req("log", {{"page", pages.front()}}), 5000).toString().left(1500)));
        std::fprintf(
            stderr, "web: last page's log:\n%s\n",
            qPrintable(browser.Call(Req("log", {{"page", pages.back()}}), 5000).toString().left(1500)));
        const QString log = p.LogText();
        std::fprintf(stderr, "web: program log tail:\n%s\n", qPrintable(log.right(3000)));
    }
    std::printf("web-pages-open: %d | cues-sounding: %d\n", int(pages.size()), sounding);
    // A tap the browser could not place on its row sends nothing; the pages' own logs say what went out.
    std::printf("web-commands-received: %d | commands-the-pages-sent: %d (taps asked %d, not connected %d)\n",
                logged, pagesSent, sent, pagesNotSent);
    std::printf("web-burst-of-%d-taps-all-logged-after: %lld ms | limit: none\n", int(pages.size()),
                static_cast<long long>(burstMs));
    std::printf("web-selection-on-all-pages-median: %.1f ms | limit: 100 ms\n", sel.median);
    std::printf("web-selection-on-all-pages-worst: %.1f ms | limit: 100 ms\n", sel.worst);
    const Stats one = Of(firstPage);
    std::printf("web-selection-on-first-page-median: %.1f ms | worst: %.1f ms\n", one.median, one.worst);
    std::fflush(stdout);
    browserOwner.reset();
    const Stats fanOut = Of(ProgramFanOut(rig, kPages, kRounds * 3));
    std::printf("web-goto-to-next-on-%d-plain-clients-median: %.1f ms | worst: %.1f ms (%d rounds)\n", kPages,
                fanOut.median, fanOut.worst, fanOut.n);
    return 0;
}
