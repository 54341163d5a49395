// The page server on loopback, asked by a plain TCP client for good pages and for what no
// browser sends; and the real velmori program, started on the port of its velmori.ini and
// closed over its control socket.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <vector>

#include "FreePort.h"
#include "TempDir.h"
#include "TestEventLoop.h"
#include "remote/web/VelmoriProgram.h"
#include "velmori/PageServer.h"

namespace velmori {
namespace {

using nv::test::PumpFor;
using nv::test::PumpUntil;

// Sends `request` and collects the answer until the server closes the connection.
QByteArray Ask(quint16 port, const QByteArray& request, int timeoutMs = 3000) {
    // The answer is gathered from readyRead into a local buffer, so each call uses its own socket
    // and returns only its own bytes.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // A failed connection returns text that StatusOf reads as 0, so the case fails on its status
    // instead of waiting.
    if (!s.waitForConnected(3000)) return "no connection";
    QByteArray answer;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { answer += s.readAll(); });
    s.write(request);
    // The answer is complete only once the server closes the connection; if it never closes, the
    // loop gives up after timeoutMs and returns what has arrived.
    PumpUntil([&] { return s.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    return answer;
}

// Reads the three characters after "HTTP/1.1 ": "HTTP/1.1 404 Not Found" gives 404. Any other
// start, including the "no connection" text, gives 0.
int StatusOf(const QByteArray& answer) {
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

class PageServerTest : public ::testing::Test {
  protected:
    // secret.txt lies beside the page folder, not inside it, so any answer that carries "secret"
    // shows a file served from outside.
    void SetUp() override {
        QDir(dir.path()).mkpath("page");
        dir.write("page/index.html", "<html>remote</html>");
        dir.write("secret.txt", "secret");
        PageServer::Options o;
        o.folder = dir.file("page");
        // velmori-config.js must report this WebSocket port; the "its settings" case checks that
        // it does.
        o.webSocketPort = 61234;
        // The short head timeout keeps the 408 case and the idle-connection tests down to a
        // fraction of a second.
        o.headTimeoutMs = 300;
        o.maxConnections = 4;
        server = std::make_unique<PageServer>(o);
        server->log = [this](const QString& line) { log << line; };
        // Port 0 lets the system choose a free port, which Port() then reads back.
        ASSERT_TRUE(server->Listen(QHostAddress::LocalHost, 0));
        port = server->Port();
    }

    // Members are destroyed in reverse order, so the server goes before the temporary folder and
    // the application.
    nv::test::TestApplication app;
    nv::test::TempDir dir;
    std::unique_ptr<PageServer> server;
    quint16 port = 0;
    QStringList log;
};

TEST_F(PageServerTest, ServesThePageAndRefusesEverythingElse) {
    struct Case {
        const char* what;
        QByteArray request;
        int status;
        const char* body;  // a part of the answer that must be there
    } const cases[] = {
        {"the page", "GET /?key=k HTTP/1.1\r\nHost: a\r\n\r\n", 200, "<html>remote</html>"},
        {"its settings", "GET /velmori-config.js HTTP/1.1\r\nHost: a\r\n\r\n", 200, "webSocketPort: 61234"},
        {"HEAD has no body", "HEAD / HTTP/1.1\r\nHost: a\r\n\r\n", 200, "Content-Length: 19"},
        {"a missing file", "GET /nothing.js HTTP/1.1\r\nHost: a\r\n\r\n", 404, "Not Found"},
        {"outside the page", "GET /../secret.txt HTTP/1.1\r\nHost: a\r\n\r\n", 403, "Forbidden"},
        {"outside, encoded", "GET /%2e%2e/secret.txt HTTP/1.1\r\nHost: a\r\n\r\n", 403, "Forbidden"},
        {"POST", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\nhi", 405, "Allow: GET, HEAD"},
        {"absurd header", "GET / HTTP/1.1\r\nHost: a\r\nX: " + QByteArray(20000, 'x') + "\r\n\r\n", 431, ""},
        {"absurd target", "GET /" + QByteArray(5000, 'a') + " HTTP/1.1\r\n\r\n", 414, ""},
        {"garbage", QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400, ""},
        {"a head that never ends", "GET / HTTP/1.1\r\nHost: a\r\n", 408, ""},
    };
    // Each case must give the expected status and body fragment, and none may carry the contents
    // of secret.txt.
    for (const Case& c : cases) {
        const QByteArray answer = Ask(port, c.request);
        EXPECT_EQ(StatusOf(answer), c.status) << c.what << ": " << answer.left(200).toStdString();
        EXPECT_TRUE(answer.contains(c.body)) << c.what;
        EXPECT_FALSE(answer.contains("secret\n") || answer.endsWith("secret")) << c.what;
    }
    // The "HEAD has no body" case checked the Content-Length of 19, the length of
    // "<html>remote</html>"; this checks that the body itself is not sent.
    EXPECT_FALSE(Ask(port, "HEAD / HTTP/1.1\r\nHost: a\r\n\r\n").contains("<html>"));
    // Both the plain and the percent-encoded traversal must leave an "outside the page" line in
    // the log.
    EXPECT_TRUE(log.filter("outside the page").size() >= 2);
}

TEST_F(PageServerTest, ConnectionsBeyondTheLimitAreClosedAndTheRestStillServed) {
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Ten connections are opened against a limit of four, so at least six should be closed within
    // the 100 ms that follow.
    for (int i = 0; i < 10; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(idle.back()->waitForConnected(3000));
    }
    PumpFor(100);
    int closed = 0;
    for (auto& s : idle)
        closed += s->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
    EXPECT_GE(closed, 6);
    // Refusals are summed up, not logged one by one.
    EXPECT_FALSE(log.filter("too many connections").isEmpty());
    // Six or more refusals leave no more than three lines in the log.
    EXPECT_LE(log.size(), 3);
    // The idle ones time out, and then the page is served again.
    PumpFor(500);
    EXPECT_EQ(StatusOf(Ask(port, "GET / HTTP/1.1\r\nHost: a\r\n\r\n")), 200);
}

// A stranger holds every connection, idle or trickling its request a byte at a time: a phone from
// another address still gets the page at once, and the stranger's connections go at the deadline
// however busy they look.
TEST_F(PageServerTest, AStrangersHeldAndSlowConnectionsDoNotKeepThePageFromAPhone) {
    std::vector<std::unique_ptr<QTcpSocket>> stranger;
    for (int i = 0; i < 4; ++i) {
        stranger.push_back(std::make_unique<QTcpSocket>());
        stranger.back()->bind(QHostAddress(QStringLiteral("127.0.0.2")));
        stranger.back()->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(stranger.back()->waitForConnected(3000));
    }
    // The phone connects only once the server counts all four stranger connections as open, so
    // every place under the limit is already taken.
    PumpUntil([&] { return server->Open() == 4; }, 3000);
    ASSERT_EQ(server->Open(), 4);
    QTimer trickle;
    int sent = 0;
    // The first tick sends a request line and the start of a header; each later tick sends one
    // more byte, so no head is ever complete.
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        for (auto& s : stranger)
            if (s->state() == QAbstractSocket::ConnectedState) s->write(sent == 0 ? "GET / HTTP/1.1\r\nX" : "x");
        ++sent;
    });
    trickle.start(20);
    // The page must be served even though all four places are held by connections that keep
    // sending.
    EXPECT_EQ(StatusOf(Ask(port, "GET / HTTP/1.1\r\nHost: a\r\n\r\n")), 200);
    // At the deadline (300 ms here) the trickling connections are gone.
    EXPECT_TRUE(PumpUntil(
        [&] {
            return std::all_of(stranger.begin(), stranger.end(),
                               [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
        },
        3000));
    EXPECT_GT(sent, 5);
}

// The copied program finds velmori-page and velmori.ini beside itself in the program folder; the
// test reads its startup message from standard error.
TEST(Velmori, ListensOnThePortOfItsIniAndClosesWhenAsked) {
    nv::test::TestApplication app;
    nv::test::TempDir dir;
    QDir(dir.path()).mkpath("program/velmori-page");
    QDir(dir.path()).mkpath("run");
    // The runtime folder is made readable, writable and searchable by its owner only.
    QFile::setPermissions(dir.file("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // VELMORI_BINARY comes from the build. The copy goes into a folder the test controls, so the
    // program finds the page and ini written there.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORI_BINARY), dir.file("program/velmori")));
    QFile::setPermissions(dir.file("program/velmori"), QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    dir.write("program/velmori-page/index.html", "<html>page</html>");
    const int httpPort = nv::test::FreeTcpPorts(1);
    ASSERT_GT(httpPort, 0);
    dir.write("program/velmori.ini", QByteArray("[Settings]\nPort=") + QByteArray::number(httpPort) + "\n");

    // XDG_RUNTIME_DIR is saved here and restored after the program ends, so later tests see the
    // original value.
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.file("run").toLocal8Bit());
    QProcess velmori;
    // --ws-port sets the WebSocket port that velmori-config.js must report, checked against 61000
    // below.
    velmori.start(dir.file("program/velmori"), {"--ws-port", "61000"});
    ASSERT_TRUE(velmori.waitForStarted(5000));
    QByteArray err;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // waitForReadyRead blocks for at most 20 ms, so each turn of PumpUntil both runs
            // events and collects new standard error output.
            velmori.waitForReadyRead(20);
            err += velmori.readAllStandardError();
            return err.contains("serving the page");
        },
        10000))
        << err.toStdString();
    const QByteArray page = Ask(static_cast<quint16>(httpPort), "GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    const QByteArray config =
        Ask(static_cast<quint16>(httpPort), "GET /velmori-config.js HTTP/1.1\r\nHost: a\r\n\r\n");

    // VelmoriProgram is given the same program folder, and the program is closed through it while
    // it is still serving.
    nv::web::VelmoriProgram program(dir.file("program"));
    EXPECT_TRUE(program.Exists());
    EXPECT_TRUE(program.Close());
    const bool ended = velmori.waitForFinished(5000);
    // Killing a program that did not end keeps the process from outliving the test; ended still
    // records the failure.
    if (!ended) velmori.kill();
    // The environment is restored before the checks, which use only values already collected.
    qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    EXPECT_TRUE(page.contains("<html>page</html>"));
    EXPECT_TRUE(config.contains("webSocketPort: 61000"));
    EXPECT_TRUE(ended);
    EXPECT_EQ(velmori.exitCode(), 0);
}

}  // namespace
}  // namespace velmori
