// The OSC receiver: datagrams built with the codec, sent over loopback, and the texts that reach
// the command chain.
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QFile>
#include <memory>

#include "LinkTestSupport.h"
#include "ScriptedOperator.h"
#include "remote/link/OscLink.h"
#include "remote/osc/OSCQt.h"
#include "remote/osc/TOSCBundle.h"
#include "remote/osc/TOSCMessage.h"

namespace nv::test {
namespace {

using namespace std::literals;

// The character that, as the cases show, follows a command that arrived with a leading slash.
const QString RS = QString(QChar(0x1E));

std::unique_ptr<TOSCMessage> Message(const char* address) {
    return std::make_unique<TOSCMessage>(address);
}

// Builds a complete encoded message with one string argument through the codec, not by hand.
QByteArray WithString(const char* address, const QString& text) {
    auto m = Message(address);
    m->AddString(text.toStdString());
    return ToQByteArray(m->ToOSCBytes());
}

QByteArray WithInt(const char* address, int value) {
    auto m = Message(address);
    m->AddInteger(value);
    return ToQByteArray(m->ToOSCBytes());
}

QByteArray WithFloat(const char* address, float value) {
    auto m = Message(address);
    m->AddFloat(value);
    return ToQByteArray(m->ToOSCBytes());
}

// Encodes a message with an address and no arguments at all.
QByteArray Bare(const char* address) {
    return ToQByteArray(Message(address)->ToOSCBytes());
}

// The bundle takes ownership of the messages in the order given, which becomes their order inside
// it.
QByteArray Bundle(std::vector<std::unique_ptr<TOSCMessage>> messages) {
    TOSCBundle b;
    for (auto& m : messages)
        b.Add(std::move(m));
    return ToQByteArray(b.ToOSCBytes());
}

// Builds from pointer and size so that embedded NULs survive; a plain const char* would stop at
// the first one.
QByteArray Raw(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

class OscReceiveTest : public LinkTest {
  protected:
    // Each call binds a fresh free port with the given base address. The peer must be bound,
    // because Deliver sends from it.
    void Open(const QString& base = QStringLiteral("/nvsound")) {
        OscLinkSettings s;
        s.OSCListen = FreeUdpPort();
        s.OSCAddress = base;
        link = std::make_unique<OscLink>(s, op, [this](const QString& t) { texts << t; });
        ASSERT_TRUE(link->Start());
        ASSERT_TRUE(peer.Bound());
    }

    // Sends `datagram`, then a sentinel, and returns what reached the chain before the sentinel.
    QStringList Deliver(const QByteArray& datagram) {
        texts.clear();
        peer.Send(datagram, link->ListenPort());
        // The sentinel reaches the chain as the text "sentinel". The test relies on datagrams from
        // one socket being handled in arrival order, so whatever the first datagram produced is
        // already in `texts` once the sentinel is seen.
        peer.Send(WithString(sentinelAddress.toLatin1().constData(), QStringLiteral("sentinel")),
                  link->ListenPort());
        EXPECT_TRUE(
            PumpUntil([this] { return !texts.isEmpty() && texts.last() == QStringLiteral("sentinel"); }));
        QStringList before = texts;
        // Guards removeLast against an empty list when the sentinel never arrived; that failure
        // was already reported above.
        if (!before.isEmpty()) before.removeLast();
        return before;
    }

    ScriptedOperator op;
    DatagramCatcher peer;
    std::unique_ptr<OscLink> link;
    QStringList texts;
    // A test that opens a different base must change this too, or its sentinel would be ignored
    // and every Deliver would time out.
    QString sentinelAddress = QStringLiteral("/nvsound");
};

struct ReceiveCase {
    const char* what;
    QByteArray datagram;
    QStringList expected;
};

TEST_F(OscReceiveTest, TextsReachingTheChain) {
    Open();
    // The bundle carries stop before play, yet the case expects "play 4" first, because command
    // addresses answer in their table order, not in message order.
    std::vector<std::unique_ptr<TOSCMessage>> stopThenPlay;
    stopThenPlay.push_back(Message("/nvsound/stop"));
    stopThenPlay.push_back(Message("/nvsound/play"));
    stopThenPlay.back()->AddString("4");
    std::vector<std::unique_ptr<TOSCMessage>> twoAtBase;
    twoAtBase.push_back(Message("/nvsound"));
    twoAtBase.back()->AddString("stop");
    twoAtBase.push_back(Message("/nvsound"));
    twoAtBase.back()->AddString("play");
    std::vector<std::unique_ptr<TOSCMessage>> otherThenBase;
    otherThenBase.push_back(Message("/elsewhere"));
    otherThenBase.back()->AddString("stop");
    otherThenBase.push_back(Message("/nvsound"));
    otherThenBase.back()->AddString("goto 3");
    auto blobMessage = Message("/nvsound");
    const std::uint8_t blob[] = {1, 2, 3};
    // A blob argument, like no argument at all, comes out as the text "UNKNOWN_TYPETAG".
    blobMessage->AddBlob(blob);

    const ReceiveCase cases[] = {
        {"string at the base", WithString("/nvsound", "play 3"), {"play 3"}},
        {"leading slash waits for the command", WithString("/nvsound", "/play 3"), {"play 3" + RS}},
        {"integer argument", WithInt("/nvsound", 3), {"3"}},
        {"negative integer", WithInt("/nvsound", -12), {"-12"}},
        {"float argument", WithFloat("/nvsound", 2.5f), {"2.5"}},
        {"float without noise digits", WithFloat("/nvsound", 0.1f), {"0.1"}},
        {"no argument", Bare("/nvsound"), {"UNKNOWN_TYPETAG"}},
        {"blob argument", ToQByteArray(blobMessage->ToOSCBytes()), {"UNKNOWN_TYPETAG"}},
        {"chained commands pass unchanged",
         WithString("/nvsound", "goto 2" + RS + "play"),
         {"goto 2" + RS + "play"}},
        {"UTF-8 string",
         WithString("/nvsound", QStringLiteral("goto caf\u00e9")),
         {QStringLiteral("goto caf\u00e9")}},
        {"/goto with a cue call", WithString("/nvsound/goto", "sq12"), {"goto sq12"}},
        {"/play with a string", WithString("/nvsound/play", "7"), {"play 7"}},
        {"/play with an integer plays the selection", WithInt("/nvsound/play", 5), {"play "}},
        {"/play alone", Bare("/nvsound/play"), {"play "}},
        {"/stop", Bare("/nvsound/stop"), {"stop"}},
        {"/stopall is not also stop", Bare("/nvsound/stopall"), {"stopall"}},
        {"/fadeall is not also fade", Bare("/nvsound/fadeall"), {"fadeall"}},
        {"/fade", Bare("/nvsound/fade"), {"fade"}},
        {"/pause", Bare("/nvsound/pause"), {"pause"}},
        {"/resume", Bare("/nvsound/resume"), {"resume"}},
        {"/move", WithString("/nvsound/move", "+"), {"move +"}},
        {"/move with a float", WithFloat("/nvsound/move", 1.0f), {"move "}},
        {"a pattern answers once", Bare("/nvsound/*"), {"play "}},
        {"a brace pattern", Bare("/nvsound/{stop,pause}"), {"pause"}},
        {"bundle: each command address once, in table order",
         Bundle(std::move(stopThenPlay)),
         {"play 4", "stop"}},
        {"bundle: only the first message at the base", Bundle(std::move(twoAtBase)), {"stop"}},
        {"bundle: the base message found past another", Bundle(std::move(otherThenBase)), {"goto 3"}},
        {"other address", WithString("/other/play", "1"), {}},
        {"unknown command address", Bare("/nvsound/jump"), {}},
        {"base address as a prefix only", WithString("/nvsoundx", "play"), {}},
        {"truncated string", Raw("/nvsound\0\0\0\0,s\0\0pla"sv), {}},
        {"no NUL at all", Raw("/nvsound"sv), {}},
        {"bundle element past the end",
         Raw("#bundle\0"sv) + Raw("\0\0\0\0\0\0\0\1"sv) + Raw("\0\0\1\0"sv) + Raw("/a\0\0"sv),
         {}},
        {"bundle header only, cut", Raw("#bun"sv), {}},
        {"junk", QByteArray(1000, '\xff'), {}},
    };
    for (const ReceiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Deliver(c.datagram), c.expected);
    }
    // The malformed and unknown datagrams must not raise any operator message either.
    EXPECT_TRUE(op.messages().empty()) << "bad datagrams reach nobody";
}

TEST_F(OscReceiveTest, AnotherBaseAddressIgnoresNvsound) {
    // With the base "/show", both "/nvsound" and "/nvsound/play" are ignored, while "/show" and
    // "/show/play" work as the default base does.
    Open(QStringLiteral("/show"));
    sentinelAddress = QStringLiteral("/show");
    EXPECT_EQ(Deliver(WithString("/nvsound/play", "1")), QStringList{});
    EXPECT_EQ(Deliver(WithString("/nvsound", "play 1")), QStringList{});
    EXPECT_EQ(Deliver(WithString("/show/play", "1")), QStringList{"play 1"});
    EXPECT_EQ(Deliver(WithString("/show", "stop")), QStringList{"stop"});
}

TEST_F(OscReceiveTest, LargestDatagramArrivesWhole) {
    Open();
    // 60000 characters plus about 16 bytes of address and type tags stays under the 65507-byte UDP
    // payload limit for IPv4 datagrams.
    const QString big(60000, QLatin1Char('a'));
    EXPECT_EQ(Deliver(WithString("/nvsound", big)), QStringList{big});
}

TEST_F(OscReceiveTest, DatagramWaitsWhileTheChainRuns) {
    OscLinkSettings s;
    s.OSCListen = FreeUdpPort();
    QStringList events;
    link = std::make_unique<OscLink>(s, op, [&](const QString& t) {
        events << "begin " + t;
        if (t == QStringLiteral("first")) {
            // The second datagram arrives while this one's command still waits.
            peer.Send(WithString("/nvsound", "second"), link->ListenPort());
            // Running the event loop here lets the second datagram's readyRead fire while the
            // first command is still inside the callback. The expected order shows it is handled
            // only after "end first".
            PumpFor(100);
        }
        events << "end " + t;
    });
    ASSERT_TRUE(link->Start());
    peer.Send(WithString("/nvsound", "first"), link->ListenPort());
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events, (QStringList{"begin first", "end first", "begin second", "end second"}));
}

// A datagram whose command waits (a chain, a row being prepared) holds neither ping nor Stop All:
// they run at once, and Stop All drops what waited behind the busy datagram.
TEST_F(OscReceiveTest, PingAndStopAllDoNotWaitAndStopAllDropsWhatWaits) {
    OscLinkSettings s;
    s.OSCListen = FreeUdpPort();
    QStringList events;
    link = std::make_unique<OscLink>(s, op, [&](const QString& t) {
        events << "begin " + t;
        if (t == QStringLiteral("busy")) {
            // Sent while "busy" runs: ping and stopall run nested at once, and stopall drops "play
            // 1" and "play 2", which were waiting behind "busy".
            for (const char* text : {"play 1", "ping", "play 2"})
                peer.Send(WithString("/nvsound", QString::fromLatin1(text)), link->ListenPort());
            peer.Send(Bare("/nvsound/stopall"), link->ListenPort());
            PumpUntil([&] { return events.contains("end stopall"); }, 3000);
        }
        events << "end " + t;
    });
    ASSERT_TRUE(link->Start());
    peer.Send(WithString("/nvsound", "busy"), link->ListenPort());
    ASSERT_TRUE(PumpUntil([&] { return events.contains("end busy"); }));
    // The extra 200 ms gives a surviving play datagram time to appear, so its absence in `events`
    // actually means something.
    PumpFor(200);
    EXPECT_EQ(events, (QStringList{"begin busy", "begin ping", "end ping", "begin stopall", "end stopall", "end busy"}));
    // The two dropped datagrams are "play 1" and "play 2".
    EXPECT_EQ(link->DroppedDatagrams(), 2u);
    // Two drops give one notice under "osc", not one per datagram.
    EXPECT_EQ(op.Notices().Count(QStringLiteral("osc")), 1);
}

TEST_F(OscReceiveTest, ABurstLetsOtherEventsRun) {
    OscLinkSettings s;
    s.OSCListen = FreeUdpPort();
    constexpr int kSent = 100;
    int handled = 0;
    int handledWhenTimerRan = -1;
    link = std::make_unique<OscLink>(s, op, [&](const QString&) {
        // The zero-delay timer is queued during the first datagram. handledWhenTimerRan records
        // how many datagrams had been handled when the loop reached it. A value between 0 and
        // kSent shows the burst was not drained in one go.
        if (handled++ == 0) QTimer::singleShot(0, [&] { handledWhenTimerRan = handled; });
    });
    ASSERT_TRUE(link->Start());
    for (int i = 0; i < kSent; ++i)
        peer.Send(Bare("/nvsound/stop"), link->ListenPort());
    ASSERT_TRUE(PumpUntil([&] { return handled == kSent; }));
    EXPECT_GT(handledWhenTimerRan, 0);
    EXPECT_LT(handledWhenTimerRan, kSent) << "the whole burst ran before a queued event";
}

// Whether this machine lets a receiver have `bytes` of kernel buffer: the system cap allows it, or
// the process may go past the cap.
bool KernelAllowsReceiveBuffer(qint64 bytes) {
    QFile max(QStringLiteral("/proc/sys/net/core/rmem_max"));
    // rmem_max is the system cap on SO_RCVBUF. If it is readable and at least `bytes`, an ordinary
    // request suffices.
    if (max.open(QIODevice::ReadOnly) && max.readAll().trimmed().toLongLong() >= bytes) return true;
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHost, 0)) return false;
    const int value = static_cast<int>(bytes);
    // Otherwise SO_RCVBUFFORCE, which Linux grants only to a privileged process, tells whether
    // this process may exceed the cap.
    return ::setsockopt(static_cast<int>(probe.socketDescriptor()), SOL_SOCKET, SO_RCVBUFFORCE, &value,
                        sizeof value) == 0;
}

// Two seconds of a burst of 5000 datagrams a second arrive while the program reads nothing (a show
// loading, a command holding the main thread): the kernel keeps every one of them.
TEST_F(OscReceiveTest, ABusyProgramLosesNothingOfATwoSecondBurst) {
    if (!KernelAllowsReceiveBuffer(OscLink::kReceiveBufferBytes))
        GTEST_SKIP() << "net.core.rmem_max is below " << OscLink::kReceiveBufferBytes
                     << " bytes and this process may not go past it";
    Open();
    EXPECT_GE(link->ReceiveBufferBytes(), OscLink::kReceiveBufferBytes);
    constexpr int kSent = OscLink::kBurstDatagramsPerSecond * OscLink::kBurstSeconds;
    const QByteArray datagram = WithString("/nvsound", QStringLiteral("goto 12"));
    QUdpSocket sender;
    int written = 0;
    // Every datagram is written before any pumping, so the link reads nothing until sending ends,
    // and the kernel buffer alone must hold all of them.
    for (int i = 0; i < kSent; ++i)
        written +=
            sender.writeDatagram(datagram, QHostAddress::LocalHost, link->ListenPort()) == datagram.size();
    ASSERT_EQ(written, kSent);
    // Up to 60 s is allowed for handling everything that was queued in the kernel.
    EXPECT_TRUE(PumpUntil([&] { return texts.size() == kSent; }, 60000)) << texts.size() << " of " << kSent;
    PumpFor(100);
    EXPECT_EQ(texts.size(), kSent);
    EXPECT_EQ(link->DroppedDatagrams(), 0u);
}

TEST_F(OscReceiveTest, LinkDestroyedByItsOwnCommand) {
    OscLinkSettings s;
    s.OSCListen = FreeUdpPort();
    QStringList seen;
    link = std::make_unique<OscLink>(s, op, [&](const QString& t) {
        seen << t;
        // The callback destroys the link on its first text. Only "play " may be seen: neither the
        // bundle's stop nor the separately queued pause is handled after that.
        link.reset();
    });
    ASSERT_TRUE(link->Start());
    std::vector<std::unique_ptr<TOSCMessage>> two;
    two.push_back(Message("/nvsound/play"));
    two.push_back(Message("/nvsound/stop"));
    const quint16 port = link->ListenPort();
    peer.Send(Bundle(std::move(two)), port);
    peer.Send(Bare("/nvsound/pause"), port);
    ASSERT_TRUE(PumpUntil([&] { return !link; }));
    PumpFor(50);
    EXPECT_EQ(seen, QStringList{"play "});
}

TEST_F(OscReceiveTest, IndicatorHidesAfterTheIntervalSinceTheLastDatagram) {
    constexpr int kHideMs = 400;
    OscLinkSettings s;
    s.OSCListen = FreeUdpPort();
    s.indicatorHideMs = kHideMs;
    link = std::make_unique<OscLink>(s, op, [this](const QString& t) { texts << t; });
    std::vector<bool> changes;
    link->Indicator().OnChanged = [&](bool visible) { changes.push_back(visible); };
    ASSERT_TRUE(link->Start());
    EXPECT_FALSE(link->Indicator().Visible());

    // Even a datagram nobody understands shows that OSC traffic arrives.
    peer.Send(QByteArray("junk"), link->ListenPort());
    ASSERT_TRUE(PumpUntil([&] { return link->Indicator().Visible(); }));
    PumpFor(kHideMs / 2);
    EXPECT_TRUE(link->Indicator().Visible());

    // A second datagram restarts the interval.
    peer.Send(Bare("/nvsound/stop"), link->ListenPort());
    // Timing starts only once the second datagram has been handled, so the interval is measured
    // from the last datagram.
    ASSERT_TRUE(PumpUntil([&] { return texts.size() == 1; }));
    QElapsedTimer sinceLast;
    sinceLast.start();
    ASSERT_TRUE(PumpUntil([&] { return !link->Indicator().Visible(); }, kHideMs * 10));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(sinceLast.elapsed(), kHideMs * 9 / 10);
    // The second datagram arrives while the indicator is visible and causes no new change, so only
    // one show and one hide are reported.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(OscLinkSettingsTest, IndicatorStaysTwoAndAHalfSeconds) {
    EXPECT_EQ(OscLinkSettings{}.indicatorHideMs, 2500);
}

}  // namespace
}  // namespace nv::test
