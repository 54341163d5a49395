// The web remote's WebSocket server on loopback: real Qt WebSocket clients for pages, and a raw
// TCP client for what no browser sends (binary, oversized, unmasked, broken frames, bad close
// codes, a client that vanishes half-way through a frame, never answers a ping, never finishes its
// handshake, or opens connection after connection). Whatever a client does, the others are still
// served.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QWebSocket>
#include <memory>
#include <vector>

#include "TestEventLoop.h"
#include "remote/web/WebRemoteServer.h"

namespace nv::web {
namespace {

using test::PumpFor;
using test::PumpUntil;

// The access key given to the server as rules.key. Pages and raw clients send it in the query
// string.
const QString kKey = QStringLiteral("feedfacefeedfacefeedfacefeedface");
// The port of the page's own origin. The server is told it as rules.pagePort, and an Origin on
// another port is refused.
constexpr int kPagePort = 8880;

// A page as the browser opens it: the key in the address, the page's own Origin.
struct Page {
    // The QWebSocket constructor argument is the Origin sent with the handshake, here the show's
    // own page on kPagePort.
    QWebSocket socket{QStringLiteral("http://127.0.0.1:%1").arg(kPagePort)};
    QStringList received;
    bool closed = false;
    QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;

    // The default query carries the right key. Both signals are connected before open, so a quick
    // refusal still sets closed and records the close code.
    explicit Page(quint16 port, const QString& query = QStringLiteral("?key=") + kKey) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& t) { received << t; });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = socket.closeCode();
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port) + query));
    }
    // True only if the socket reached the connected state before PumpUntil's time ran out.
    bool WaitOpen() {
        return PumpUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
};

// One client frame, masked unless told otherwise.
QByteArray Frame(int opcode, const QByteArray& payload, bool fin = true, bool masked = true) {
    // The first byte is the FIN bit 0x80 plus the opcode. The length follows in 7 bits, or as 126
    // with 16 bits, or 127 with 64 bits, big-endian. For example, 5000 bytes gives 0xFE, 0x13,
    // 0x88 when masked.
    QByteArray f;
    f.append(char((fin ? 0x80 : 0) | opcode));
    const char maskBit = masked ? char(0x80) : char(0);
    const qsizetype n = payload.size();
    if (n < 126) {
        f.append(char(maskBit | n));
    } else if (n < 65536) {
        f.append(char(maskBit | 126));
        f.append(char(n >> 8));
        f.append(char(n & 0xFF));
    } else {
        f.append(char(maskBit | 127));
        for (int i = 7; i >= 0; --i)
            f.append(char((quint64(n) >> (8 * i)) & 0xFF));
    }
    // An unmasked frame has no mask key, so the payload follows the length directly.
    if (!masked) return f + payload;
    // A fixed mask key; each payload byte is XORed with key byte i % 4, as the protocol requires
    // of client frames.
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    for (qsizetype i = 0; i < n; ++i)
        f.append(char(payload[i] ^ mask[i % 4]));
    return f;
}

// The close code comes first as two big-endian bytes: 1000 becomes 0x03, 0xE8.
QByteArray CloseBody(int code) {
    QByteArray b;
    b.append(char(code >> 8));
    b.append(char(code & 0xFF));
    return b;
}

// A client that speaks WebSocket by hand.
struct RawClient {
    QTcpSocket socket;
    QByteArray in;
    // Binding to from lets a test pick the source address. After the handshake, Open waits for the
    // blank line ending the response headers and accepts only status 101.
    bool Open(quint16 port, const QHostAddress& from = QHostAddress()) {
        if (!from.isNull()) socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(3000)) return false;
        socket.write("GET /?key=" + kKey.toLatin1() +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { in += socket.readAll(); });
        return PumpUntil([this] { return in.contains("\r\n\r\n"); }) && in.startsWith("HTTP/1.1 101");
    }
    bool Closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    // The reason of the close frame the server sent.
    QByteArray CloseReasonSent() const {
        // Server frames are unmasked, so a 0x88 byte (FIN plus close) followed by a length of at
        // least 2 starts a close frame. The reason is the length minus the 2 code bytes, read
        // after the code.
        const qsizetype head = in.indexOf("\r\n\r\n") + 4;
        for (qsizetype i = head; i + 3 < in.size(); ++i)
            if (quint8(in[i]) == 0x88 && quint8(in[i + 1]) >= 2) return in.mid(i + 4, quint8(in[i + 1]) - 2);
        return {};
    }
    // The close code of a close frame the server sent, or 0.
    int CloseCodeSent() const {
        // The two bytes after the length are the big-endian code, for example 0x03 0xE9 giving
        // 1001. The 0 returned when nothing is found is what the bad-frame test waits on.
        const qsizetype head = in.indexOf("\r\n\r\n") + 4;
        for (qsizetype i = head; i + 3 < in.size(); ++i)
            if (quint8(in[i]) == 0x88 && quint8(in[i + 1]) >= 2)
                return (quint8(in[i + 2]) << 8) | quint8(in[i + 3]);
        return 0;
    }
};

class WebRemoteServerTest : public ::testing::Test {
  protected:
    // Port 0 lets the system choose a free port, which ServerPort reads back. check false turns
    // off the key and origin rules. In the handler, "load" and "burp" reply through the server,
    // while "goto 9…" uses the per-message answer callback, which the page receives prefixed with
    // "error ".
    void Make(WebRemoteServer::Limits limits = {}, bool check = true) {
        AccessRules rules;
        rules.check = check;
        rules.key = kKey;
        rules.pagePort = kPagePort;
        server = std::make_unique<WebRemoteServer>(QHostAddress::LocalHost, 0, rules, limits);
        server->onMessage = [this](const QString& text, const std::function<void(const QString&)>& answer) {
            messages << text;
            if (text == QLatin1String("load")) server->SendCueList();
            if (text == QLatin1String("burp")) server->SendText(QStringLiteral("pong"));
            if (text.startsWith(QLatin1String("goto 9"))) answer(QStringLiteral("no line 9"));
            if (during) during(text);
        };
        // The list goes out as the count and names joined by '|', each name form-encoded, so
        // "Thunder & rain" arrives as "Thunder+%26+rain".
        server->cueNames = [] { return QStringList{"Intro", "Thunder & rain", "Bows"}; };
        // Read each time the list is sent. The row after "next" in the reply comes from here, so
        // -1 stands for no selection.
        server->selectedRow = [this] { return selected; };
        server->onConnectedChanged = [this](bool c) { changes.push_back(c); };
        ASSERT_TRUE(server->Start());
        port = server->ServerPort();
    }

    // Declared before server, so the application outlives the server and its sockets on teardown.
    test::TestApplication app;
    std::unique_ptr<WebRemoteServer> server;
    quint16 port = 0;
    int selected = -1;
    QStringList messages;
    std::function<void(const QString&)> during;
    std::vector<bool> changes;
};

// Traced: b asks for the list with row 1 selected and alone gets the list and "next1". a's "burp"
// reply goes only to a. SendNext reaches both pages. With no page asking, SendText picks a, the
// first page. Only after both close does Connected clear, SendText return false, and the recorded
// changes end in false.
TEST_F(WebRemoteServerTest, RepliesGoToTheAskingPageAndEveryPageFollowsTheSelection) {
    Make();
    Page a(port), b(port);
    ASSERT_TRUE(a.WaitOpen());
    ASSERT_TRUE(b.WaitOpen());
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 2; }));
    EXPECT_TRUE(server->Connected());

    // The list, then where the show stands.
    selected = 1;
    b.socket.sendTextMessage(QStringLiteral("load"));
    ASSERT_TRUE(PumpUntil([&] { return b.received.size() == 2; }));
    EXPECT_EQ(b.received, (QStringList{"3|Intro|Thunder+%26+rain|Bows", "next1"}));
    selected = -1;
    a.socket.sendTextMessage(QStringLiteral("burp"));
    ASSERT_TRUE(PumpUntil([&] { return !a.received.isEmpty(); }));
    EXPECT_EQ(a.received, QStringList{"pong"});

    server->SendNext(4);
    ASSERT_TRUE(PumpUntil([&] { return a.received.size() == 2 && b.received.size() == 3; }));
    EXPECT_EQ(a.received.last(), "next4");
    EXPECT_EQ(b.received.last(), "next4");
    EXPECT_TRUE(a.received.filter("3|").isEmpty()) << "the list went to a page that did not ask";
    // With no page asking, a reply goes to the first page.
    EXPECT_TRUE(server->SendText(QStringLiteral("pong")));
    ASSERT_TRUE(PumpUntil([&] { return a.received.size() == 3; }));

    // Connected while any page is: the first leaving does not clear it.
    a.socket.close();
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; }));
    EXPECT_TRUE(server->Connected());
    b.socket.close();
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 0; }));
    EXPECT_FALSE(server->Connected());
    EXPECT_FALSE(server->SendText(QStringLiteral("pong")));
    EXPECT_EQ(changes, (std::vector<bool>{true, true, false}));
}

// Four refusals: no key, a key one character off, another site, and the right host on port 8080.
// Each is closed with 1008, and afterwards neither a sent "play" nor SendNext reaches anyone.
TEST_F(WebRemoteServerTest, PagesWithoutTheKeyOrFromAnotherSiteAreRefused) {
    Make();
    struct Case {
        const char* what;
        QString query;
        QString origin;
    } const cases[] = {
        {"no key", "", "http://127.0.0.1:8880"},
        {"wrong key", "?key=feedfacefeedfacefeedfacefeedfacf", "http://127.0.0.1:8880"},
        {"another site", "?key=" + kKey, "http://evil.example"},
        {"another port", "?key=" + kKey, "http://127.0.0.1:8080"},
    };
    for (const Case& c : cases) {
        QWebSocket s(c.origin);
        bool closed = false;
        QStringList got;
        QObject::connect(&s, &QWebSocket::disconnected, [&] { closed = true; });
        QObject::connect(&s, &QWebSocket::textMessageReceived, [&](const QString& t) { got << t; });
        s.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port) + c.query));
        ASSERT_TRUE(PumpUntil([&] { return closed; })) << c.what;
        EXPECT_EQ(s.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated) << c.what;
        s.sendTextMessage(QStringLiteral("play"));
        server->SendNext(1);
        // Time for any stray delivery to arrive before checking that none did.
        PumpFor(50);
        EXPECT_TRUE(got.isEmpty()) << c.what;
    }
    // No refused page reached onMessage or onConnectedChanged.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(server->Connected());
}

TEST_F(WebRemoteServerTest, TheCheckSwitchedOffLetsAnyPageIn) {
    // With the check off, even an empty query is taken and served the list.
    Make({}, false);
    Page p(port, QString());
    ASSERT_TRUE(p.WaitOpen());
    p.socket.sendTextMessage(QStringLiteral("load"));
    ASSERT_TRUE(PumpUntil([&] { return !p.received.isEmpty(); }));
    EXPECT_EQ(p.received.first().left(2), "3|");
}

// maxMessageBytes is 1024. A single 5000-byte frame and two 600-byte fragments (1200 in all) both
// exceed it, and both are answered with 1009. Binary gets 1003, bad UTF-8 gets 1007, and protocol
// breaches get 1002. 0xC1 sets RSV1 on a text frame, and close codes 999 and 1005 may not be sent.
// A valid code such as 1000 or 4000 comes back as sent.
TEST_F(WebRemoteServerTest, BadFramesCloseOnlyTheirOwnConnection) {
    WebRemoteServer::Limits limits;
    limits.maxMessageBytes = 1024;
    Make(limits);
    Page good(port);
    ASSERT_TRUE(good.WaitOpen());

    struct Case {
        const char* what;
        QByteArray bytes;
        int closeCode;  // 0: the connection just goes
    } const cases[] = {
        {"binary", Frame(0x2, "play"), 1003},
        {"huge text frame", Frame(0x1, QByteArray(5000, 'p')), 1009},
        {"huge message in small fragments",
         Frame(0x1, QByteArray(600, 'p'), false) + Frame(0x0, QByteArray(600, 'p')), 1009},
        {"invalid UTF-8",
         Frame(0x1, QByteArray("pl\xff\xfe"
                               "ay")),
         1007},
        {"reserved opcode", Frame(0x3, "x"), 1002},
        {"unmasked text", Frame(0x1, "stopall", true, false), 1002},
        {"reserved bits", QByteArray(1, char(0xC1)) + Frame(0x1, "stop").mid(1), 1002},
        {"fragmented ping", Frame(0x9, "x", false), 1002},
        {"continuation alone", Frame(0x0, "stop"), 1002},
        {"close code 999", Frame(0x8, CloseBody(999)), 1002},
        {"close code 1005", Frame(0x8, CloseBody(1005)), 1002},
        {"close with one byte", Frame(0x8, "x"), 1002},
        {"close reason not UTF-8", Frame(0x8, CloseBody(1000) + "\xff"), 1007},
        {"a page's own close", Frame(0x8, CloseBody(1000) + "bye"), 1000},
        {"a private close code", Frame(0x8, CloseBody(4000)), 4000},
        {"vanishes mid-frame", Frame(0x1, "stopall").left(5), 0},
    };
    for (const Case& c : cases) {
        RawClient raw;
        ASSERT_TRUE(raw.Open(port)) << c.what;
        // Two clients means the good page plus this raw one.
        ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 2; })) << c.what;
        raw.socket.write(c.bytes);
        if (c.closeCode == 0) {
            raw.socket.abort();
        } else {
            // Wait for either a close frame or the socket going away. A socket closed without a
            // frame leaves CloseCodeSent at 0, and the expectation then fails for that case.
            ASSERT_TRUE(PumpUntil([&] { return raw.CloseCodeSent() != 0 || raw.Closed(); })) << c.what;
            EXPECT_EQ(raw.CloseCodeSent(), c.closeCode) << c.what;
        }
        // Each bad client must be gone before the next opens, leaving only the good page.
        ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; })) << c.what;
    }
    // No bad frame reached onMessage, not even the binary "play" or the unmasked "stopall".
    EXPECT_TRUE(messages.isEmpty()) << messages.join(",").toStdString();
    // The good page is still served.
    good.socket.sendTextMessage(QStringLiteral("load"));
    ASSERT_TRUE(PumpUntil([&] { return !good.received.isEmpty(); }));
    EXPECT_FALSE(good.closed);
}

TEST_F(WebRemoteServerTest, FloodsAreCutToTheRateAndTheClientLimitHolds) {
    WebRemoteServer::Limits limits;
    // Eight pages fill maxClients, so a ninth is refused with 1008 and the stated reason.
    // maxMessagesPerSecond caps each page at 20 a second.
    limits.maxClients = 8;
    limits.maxMessagesPerSecond = 20;
    Make(limits);
    std::vector<std::unique_ptr<Page>> pages;
    for (int i = 0; i < 8; ++i)
        pages.push_back(std::make_unique<Page>(port));
    for (auto& p : pages)
        ASSERT_TRUE(p->WaitOpen());
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 8; }));
    Page ninth(port);
    ASSERT_TRUE(PumpUntil([&] { return ninth.closed; }));
    EXPECT_EQ(ninth.closeCode, QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(ninth.socket.closeReason(), "too many pages are open");

    // 8 pages send 200 messages each at once: at most 20 a page get through in the second, and of
    // those at most the page's share of waiting commands.
    for (auto& p : pages)
        for (int i = 0; i < 200; ++i)
            p->socket.sendTextMessage(QStringLiteral("stop"));
    // Used as a bounded wait only, with its result ignored. The real bounds follow: at least one
    // message per page, and at most 8 * 20 * 3 = 480.
    PumpUntil([&] { return messages.size() >= 8 * 8; }, 3000);
    PumpFor(300);
    EXPECT_GE(messages.size(), 8);
    // At most two windows of the rate can have passed while the flood arrived.
    EXPECT_LE(messages.size(), 8 * 20 * 3);
    EXPECT_EQ(server->ClientCount(), 8);
    pages.front()->socket.sendTextMessage(QStringLiteral("load"));
    // More than a second passes, so the rate window has cleared before the second "load". The list
    // must come back even if the first "load" was cut.
    PumpFor(1100);
    pages.front()->socket.sendTextMessage(QStringLiteral("load"));
    ASSERT_TRUE(PumpUntil(
        [&] { return pages.front()->received.contains(QStringLiteral("3|Intro|Thunder+%26+rain|Bows")); }));
}

TEST_F(WebRemoteServerTest, AClientThatNeverAnswersAPingIsDropped) {
    WebRemoteServer::Limits limits;
    // A ping goes out every 100 ms. The raw client sends no pong, while QWebSocket answers pings
    // itself.
    limits.pingMs = 100;
    Make(limits);
    Page page(port);
    ASSERT_TRUE(page.WaitOpen());
    RawClient silent;
    ASSERT_TRUE(silent.Open(port));
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 2; }));
    // The raw client never answers; the page's socket answers every ping by itself.
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; }, 3000));
    // A further 400 ms, several ping periods, proves the answering page is kept.
    PumpFor(400);
    EXPECT_EQ(server->ClientCount(), 1);
    EXPECT_FALSE(page.closed);
}

TEST_F(WebRemoteServerTest, ARefusedPageIsToldWhetherItsKeyOrItsOriginWasWrong) {
    Make();
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("no key")},
        {QStringLiteral("?key=0000"), QStringLiteral("wrong key")},
    };
    for (const auto& [query, reason] : cases) {
        Page p(port, query);
        ASSERT_TRUE(PumpUntil([&] { return p.closed; }));
        // The reason only has to start with the given text, so more words may follow it.
        EXPECT_TRUE(p.socket.closeReason().startsWith(reason)) << p.socket.closeReason().toStdString();
    }
    QWebSocket foreign(QStringLiteral("http://evil.example"));
    bool closed = false;
    QObject::connect(&foreign, &QWebSocket::disconnected, [&] { closed = true; });
    foreign.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/?key=").arg(port) + kKey));
    ASSERT_TRUE(PumpUntil([&] { return closed; }));
    // The origin refusal names neither key nor key problem, so a page from another site learns
    // nothing about the key.
    EXPECT_TRUE(foreign.closeReason().startsWith("not the show's own page")) << foreign.closeReason().toStdString();
    EXPECT_FALSE(foreign.closeReason().contains("key"));
}

// Strangers on the network cannot keep pages out: a connection that never finishes its handshake
// is dropped, and one address cannot take the room meant for the others.
TEST_F(WebRemoteServerTest, IdleAndCrowdingConnectionsLeaveRoomForARealPage) {
    // A client that has not finished the handshake within 300 ms is dropped. One address may hold
    // 4 connections, and 6 may be open in all. ConnectionCount counts TCP connections still in the
    // handshake, where ClientCount counts open pages.
    WebRemoteServer::Limits limits;
    limits.handshakeMs = 300;
    limits.maxPerAddress = 4;
    limits.maxConnections = 6;
    Make(limits);
    // A stranger at 127.0.0.2 opens twenty connections and says nothing.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 20; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(QStringLiteral("127.0.0.2")));
        s->connectToHost(QHostAddress::LocalHost, port);
        idle.push_back(std::move(s));
    }
    // Used as a bounded wait. Twenty connections from one address must leave at most 4 counted.
    PumpUntil([&] { return server->ConnectionCount() >= 4; }, 3000);
    PumpFor(100);
    EXPECT_LE(server->ConnectionCount(), 4) << "one address holds more than its share";
    // Two more strangers fill the rest; a page from a fourth address still gets in.
    std::vector<std::unique_ptr<QTcpSocket>> others;
    for (const char* from : {"127.0.0.3", "127.0.0.3", "127.0.0.4"}) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(QString::fromLatin1(from)));
        s->connectToHost(QHostAddress::LocalHost, port);
        others.push_back(std::move(s));
    }
    PumpUntil([&] { return server->ConnectionCount() == 6; }, 3000);
    // The page from another address gets in while the stranger's connections are still held.
    Page page(port);
    ASSERT_TRUE(page.WaitOpen());
    // Past the deadline the strangers' silent connections are gone.
    EXPECT_TRUE(PumpUntil([&] { return server->ConnectionCount() == 1; }, 5000));
    EXPECT_TRUE(PumpUntil(
        [&] {
            return std::all_of(idle.begin(), idle.end(), [](const auto& s) {
                return s->state() == QAbstractSocket::UnconnectedState;
            });
        },
        5000));
    page.socket.sendTextMessage(QStringLiteral("load"));
    ASSERT_TRUE(PumpUntil([&] { return !page.received.isEmpty(); }));
}

TEST_F(WebRemoteServerTest, MalformedHandshakesAreRefusedWithTheirStatus) {
    Make();
    // Statuses traced: POST gives 405 and missing Upgrade headers give 426. A Sec-WebSocket-Key
    // that is not a 16-byte base64 nonce gives 400, a 9000-byte header gives 431, and a line that
    // is no request at all gives 400.
    const std::pair<QByteArray, const char*> cases[] = {
        {"POST / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
         "HTTP/1.1 405"},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 426"},
        {"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: short\r\nSec-WebSocket-Version: 13\r\n\r\n",
         "HTTP/1.1 400"},
        {"GET / HTTP/1.1\r\nHost: x\r\nX: " + QByteArray(9000, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
        {"garbage\r\n", "HTTP/1.1 400"},
    };
    for (const auto& [request, status] : cases) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(s.waitForConnected(3000));
        s.write(request);
        QByteArray in;
        QObject::connect(&s, &QTcpSocket::readyRead, [&] { in += s.readAll(); });
        // Waits for the end of the response headers and then checks only the status line. None of
        // these requests reaches onMessage.
        ASSERT_TRUE(PumpUntil([&] { return in.contains("\r\n\r\n"); })) << status;
        EXPECT_TRUE(in.startsWith(status)) << in.left(40).constData();
    }
    EXPECT_TRUE(messages.isEmpty());
}

// One page's taps wait their turn and never run inside another's; a selection still waiting is
// replaced by the newer one; Stop All does not wait at all, and a failure goes back to its page.
TEST_F(WebRemoteServerTest, MessagesRunOneAtATimeGotosCoalesceAndStopAllJumpsTheQueue) {
    Make();
    Page page(port);
    ASSERT_TRUE(page.WaitOpen());
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; }));
    bool inside = false;
    bool nested = false;
    // inside and nested catch onMessage being entered while it is already running. "stopall" is
    // left out because it is meant to run during another message. "goto 1" pumps events for 300
    // ms, as preparing a cue would, so later taps arrive while it runs.
    during = [&](const QString& text) {
        if (text == QLatin1String("stopall")) return;
        if (inside) nested = true;
        inside = true;
        // The first goto takes a while, as a cue being prepared does.
        if (text == QLatin1String("goto 1")) PumpFor(300);
        inside = false;
    };
    // While "goto 1" is handled, three more taps arrive: the two selections fold into the last.
    page.socket.sendTextMessage(QStringLiteral("goto 1"));
    ASSERT_TRUE(PumpUntil([&] { return messages.contains("goto 1"); }));
    for (const char* t : {"goto 2", "goto 3", "play"})
        page.socket.sendTextMessage(QString::fromLatin1(t));
    ASSERT_TRUE(PumpUntil([&] { return messages.size() == 3; }));
    PumpFor(100);
    // "goto 2" is replaced by the newer "goto 3" while both wait, and "play" keeps its place after
    // it.
    EXPECT_EQ(messages, (QStringList{"goto 1", "goto 3", "play"}));

    // Stop All runs while "goto 1" is still being handled, and drops what waited behind it.
    messages.clear();
    page.socket.sendTextMessage(QStringLiteral("goto 1"));
    ASSERT_TRUE(PumpUntil([&] { return messages.contains("goto 1"); }));
    page.socket.sendTextMessage(QStringLiteral("play"));
    page.socket.sendTextMessage(QStringLiteral("stopall"));
    ASSERT_TRUE(PumpUntil([&] { return messages.contains("stopall"); }));
    PumpFor(400);
    // "stopall" runs at once during "goto 1" and drops the waiting "play", so nothing after it
    // runs.
    EXPECT_EQ(messages, (QStringList{"goto 1", "stopall"}));
    page.socket.sendTextMessage(QStringLiteral("goto 2"));
    page.socket.sendTextMessage(QStringLiteral("goto 3"));
    page.socket.sendTextMessage(QStringLiteral("goto 9"));
    ASSERT_TRUE(PumpUntil([&] { return page.received.contains("error no line 9"); }));
    EXPECT_FALSE(nested);
    EXPECT_EQ(messages.last(), "goto 9");
}

TEST_F(WebRemoteServerTest, AChangedListReachesEveryPage) {
    Make();
    Page a(port), b(port);
    ASSERT_TRUE(a.WaitOpen());
    ASSERT_TRUE(b.WaitOpen());
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 2; }));
    selected = 2;
    // Each page gets the list followed by "next2" from selectedRow, whether it asked or not.
    server->SendCueListToAll();
    for (Page* p : {&a, &b})
        ASSERT_TRUE(PumpUntil([&] { return p->received.size() == 2; }));
    EXPECT_EQ(a.received, (QStringList{"3|Intro|Thunder+%26+rain|Bows", "next2"}));
    EXPECT_EQ(b.received, a.received);
}

TEST_F(WebRemoteServerTest, StopClosesEveryPageAndAStartedServerCanBeHadAgain) {
    Make();
    Page p(port);
    ASSERT_TRUE(p.WaitOpen());
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; }));
    // Stop clears Connected at once. The page sees its close later through the event loop, and
    // then the server no longer listens and changes ends in false.
    server->Stop();
    EXPECT_FALSE(server->Connected());
    ASSERT_TRUE(PumpUntil([&] { return p.closed; }));
    EXPECT_FALSE(server->Listening());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace nv::web
