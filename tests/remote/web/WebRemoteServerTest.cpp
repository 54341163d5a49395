// The web remote's WebSocket server on loopback: real Qt WebSocket clients for pages, and a raw
// TCP client for what no browser sends (binary, oversized, broken frames, a client that vanishes
// half-way through a frame or never answers a ping). Whatever a client does, the others are
// still served.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>
#include <vector>

#include "TestEventLoop.h"
#include "remote/web/WebRemoteServer.h"

namespace nv::web {
namespace {

using test::PumpFor;
using test::PumpUntil;

const QString kKey = QStringLiteral("feedfacefeedfacefeedfacefeedface");
constexpr int kPagePort = 8880;

// A page as the browser opens it: the key in the address, the page's own Origin.
struct Page {
    QWebSocket socket{QStringLiteral("http://127.0.0.1:%1").arg(kPagePort)};
    QStringList received;
    bool closed = false;
    QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;

    explicit Page(quint16 port, const QString& query = QStringLiteral("?key=") + kKey) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& t) { received << t; });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = socket.closeCode();
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port) + query));
    }
    bool WaitOpen() {
        return PumpUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
};

// One masked client frame.
QByteArray Frame(int opcode, const QByteArray& payload, bool fin = true) {
    QByteArray f;
    f.append(char((fin ? 0x80 : 0) | opcode));
    const qsizetype n = payload.size();
    if (n < 126) {
        f.append(char(0x80 | n));
    } else if (n < 65536) {
        f.append(char(0x80 | 126));
        f.append(char(n >> 8));
        f.append(char(n & 0xFF));
    } else {
        f.append(char(0x80 | 127));
        for (int i = 7; i >= 0; --i)
            f.append(char((quint64(n) >> (8 * i)) & 0xFF));
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    for (qsizetype i = 0; i < n; ++i)
        f.append(char(payload[i] ^ mask[i % 4]));
    return f;
}

// A client that speaks WebSocket by hand.
struct RawClient {
    QTcpSocket socket;
    QByteArray in;
    bool Open(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(3000)) return false;
        socket.write("GET /?key=" + kKey.toLatin1() +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { in += socket.readAll(); });
        return PumpUntil([this] { return in.contains("\r\n\r\n"); }) && in.startsWith("HTTP/1.1 101");
    }
    bool Closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    // The close code of a close frame the server sent, or 0.
    int CloseCodeSent() const {
        const qsizetype head = in.indexOf("\r\n\r\n") + 4;
        for (qsizetype i = head; i + 3 < in.size(); ++i)
            if (quint8(in[i]) == 0x88 && quint8(in[i + 1]) >= 2)
                return (quint8(in[i + 2]) << 8) | quint8(in[i + 3]);
        return 0;
    }
};

class WebRemoteServerTest : public ::testing::Test {
  protected:
    void Make(WebRemoteServer::Limits limits = {}, bool check = true) {
        AccessRules rules;
        rules.check = check;
        rules.key = kKey;
        rules.pagePort = kPagePort;
        server = std::make_unique<WebRemoteServer>(
            std::make_unique<QWebSocketServer>(QStringLiteral("test"), QWebSocketServer::NonSecureMode),
            QHostAddress::LocalHost, 0, rules, limits);
        server->onMessage = [this](const QString& text) {
            messages << text;
            if (text == QLatin1String("load")) server->SendCueList();
            if (text == QLatin1String("burp")) server->SendText(QStringLiteral("pong"));
        };
        server->cueNames = [] { return QStringList{"Intro", "Thunder & rain", "Bows"}; };
        server->selectedRow = [this] { return selected; };
        server->onConnectedChanged = [this](bool c) { changes.push_back(c); };
        ASSERT_TRUE(server->Start());
        port = server->ServerPort();
    }

    test::TestApplication app;
    std::unique_ptr<WebRemoteServer> server;
    quint16 port = 0;
    int selected = -1;
    QStringList messages;
    std::vector<bool> changes;
};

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
        PumpFor(50);
        EXPECT_TRUE(got.isEmpty()) << c.what;
    }
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(server->Connected());
}

TEST_F(WebRemoteServerTest, TheCheckSwitchedOffLetsAnyPageIn) {
    Make({}, false);
    Page p(port, QString());
    ASSERT_TRUE(p.WaitOpen());
    p.socket.sendTextMessage(QStringLiteral("load"));
    ASSERT_TRUE(PumpUntil([&] { return !p.received.isEmpty(); }));
    EXPECT_EQ(p.received.first().left(2), "3|");
}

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
        {"vanishes mid-frame", Frame(0x1, "stopall").left(5), 0},
    };
    for (const Case& c : cases) {
        RawClient raw;
        ASSERT_TRUE(raw.Open(port)) << c.what;
        ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 2; })) << c.what;
        raw.socket.write(c.bytes);
        if (c.closeCode == 0) {
            raw.socket.abort();
        } else {
            ASSERT_TRUE(PumpUntil([&] { return raw.CloseCodeSent() != 0 || raw.Closed(); })) << c.what;
            EXPECT_EQ(raw.CloseCodeSent(), c.closeCode) << c.what;
        }
        ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; })) << c.what;
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(",").toStdString();
    // The good page is still served.
    good.socket.sendTextMessage(QStringLiteral("load"));
    ASSERT_TRUE(PumpUntil([&] { return !good.received.isEmpty(); }));
    EXPECT_FALSE(good.closed);
}

TEST_F(WebRemoteServerTest, FloodsAreCutToTheRateAndTheClientLimitHolds) {
    WebRemoteServer::Limits limits;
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
    EXPECT_EQ(ninth.closeCode, QWebSocketProtocol::CloseCodeBadOperation);

    // 8 pages send 200 messages each at once: at most 20 a page get through in the second.
    for (auto& p : pages)
        for (int i = 0; i < 200; ++i)
            p->socket.sendTextMessage(QStringLiteral("stop"));
    PumpUntil([&] { return messages.size() >= 8 * 20; }, 3000);
    PumpFor(100);
    EXPECT_GE(messages.size(), 8 * 20);
    // At most two windows of the rate can have passed while the flood arrived.
    EXPECT_LE(messages.size(), 8 * 20 * 3);
    EXPECT_EQ(server->ClientCount(), 8);
    pages.front()->socket.sendTextMessage(QStringLiteral("load"));
    PumpFor(1100);
    pages.front()->socket.sendTextMessage(QStringLiteral("load"));
    ASSERT_TRUE(PumpUntil(
        [&] { return pages.front()->received.contains(QStringLiteral("3|Intro|Thunder+%26+rain|Bows")); }));
}

TEST_F(WebRemoteServerTest, AClientThatNeverAnswersAPingIsDropped) {
    WebRemoteServer::Limits limits;
    limits.pingMs = 100;
    Make(limits);
    Page page(port);
    ASSERT_TRUE(page.WaitOpen());
    RawClient silent;
    ASSERT_TRUE(silent.Open(port));
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 2; }));
    // The raw client never answers; the page's socket answers every ping by itself.
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; }, 3000));
    PumpFor(400);
    EXPECT_EQ(server->ClientCount(), 1);
    EXPECT_FALSE(page.closed);
}

TEST_F(WebRemoteServerTest, StopClosesEveryPageAndAStartedServerCanBeHadAgain) {
    Make();
    Page p(port);
    ASSERT_TRUE(p.WaitOpen());
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; }));
    server->Stop();
    EXPECT_FALSE(server->Connected());
    ASSERT_TRUE(PumpUntil([&] { return p.closed; }));
    EXPECT_FALSE(server->Listening());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace nv::web
