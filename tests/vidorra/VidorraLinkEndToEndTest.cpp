// The real vidorra program against a stand-in for norvane's side of the video link on loopback:
// a short video made by ffmpeg at test time is opened, played, paused, resumed, stopped and
// played to its end, and the replies norvane relies on come back.
#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdlib>

#include "TempDir.h"
#include "TestEventLoop.h"

namespace {

using nv::test::PumpFor;
using nv::test::PumpUntil;

constexpr int kStartMs = 15000;
constexpr int kReplyMs = 10000;

class VidorraLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
        clip = dir.file(QStringLiteral("counter clip.mp4"));
        const std::string make =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
            "-f lavfi -i sine=frequency=440:duration=2 -shortest -pix_fmt yuv420p \"" +
            clip.toStdString() + "\"";
        ASSERT_EQ(std::system(make.c_str()), 0);
        picture = dir.file(QStringLiteral("still.png"));
        const std::string still =
            "ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:size=64x48 -frames:v 1 \"" +
            picture.toStdString() + "\"";
        ASSERT_EQ(std::system(still.c_str()), 0);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.start(QStringLiteral(VIDORRA_PROGRAM),
                     {QStringLiteral("--port"), QString::number(server.serverPort()),
                      QStringLiteral("--window"), QStringLiteral("--no-sound")});
        ASSERT_TRUE(player.waitForStarted(kStartMs));
        accept();
    }

    void TearDown() override {
        if (player.state() != QProcess::NotRunning) {
            player.kill();  // our own child, by its pid
            player.waitForFinished(kStartMs);
        }
    }

    void accept() {
        ASSERT_TRUE(PumpUntil([&] { return server.hasPendingConnections(); }, kStartMs));
        link = server.nextPendingConnection();
        QObject::connect(link, &QTcpSocket::readyRead, [this] {
            pending += link->readAll();
            for (qsizetype i = pending.indexOf('\x1e'); i >= 0; i = pending.indexOf('\x1e')) {
                replies << QString::fromLatin1(pending.left(i));
                pending.remove(0, i + 1);
            }
        });
    }

    // The records, each ended by the record separator.
    static QByteArray Records(std::initializer_list<QByteArray> records) {
        QByteArray bytes;
        for (const QByteArray& r : records)
            bytes += r + '\x1e';
        return bytes;
    }

    void send(const QByteArray& bytes) {
        link->write(bytes);
        link->flush();
    }

    // Waits for a reply that satisfies `match`; replies before it are consumed.
    bool waitFor(const std::function<bool(const QString&)>& match, int ms = kReplyMs) {
        bool matched = false;
        return PumpUntil(
            [&] {
                while (!matched && !replies.isEmpty()) {
                    const QString r = replies.takeFirst();
                    bool isNumber = false;
                    const int n = r.toInt(&isNumber);
                    if (isNumber) lastPosition = n;
                    matched = match(r);
                }
                return matched;
            },
            ms);
    }
    bool waitForReply(const QString& text) {
        return waitFor([&](const QString& r) { return r == text; });
    }
    bool waitForPositionAbove(int tenths) {
        return waitFor([&](const QString& r) {
            bool ok = false;
            return r.toInt(&ok) > tenths && ok;
        });
    }

    nv::test::TestApplication app;
    nv::test::TempDir dir;
    QString clip;
    QString picture;
    QTcpServer server;
    QProcess player;
    QTcpSocket* link = nullptr;
    QByteArray pending;
    QStringList replies;
    int lastPosition = -1;
};

TEST_F(VidorraLinkTest, PlaysAVideoForNorvaneAndAnswersAsItExpects) {
    send(Records({"open" + clip.toUtf8()}));
    ASSERT_TRUE(waitForReply("open"));

    send(Records({"bright100", "volume80", "size0|0|100|100", "speed0", "play", "infade200"}));
    ASSERT_TRUE(waitForPositionAbove(4));

    send(Records({"pause"}));
    ASSERT_TRUE(waitForReply("paused"));
    const int pausedAt = lastPosition;
    PumpFor(400);
    waitFor([](const QString&) { return false; }, 0);
    EXPECT_LE(lastPosition, pausedAt + 2) << "the picture kept moving while paused";

    send(Records({"resume"}));
    ASSERT_TRUE(waitForPositionAbove(lastPosition));

    // norvane's Stop sends its "stop" without a separator.
    send("stop");
    ASSERT_TRUE(waitForReply("done"));

    // Played to its end from a "goto": positions pick up there and "done" follows.
    send(Records({"open" + clip.toUtf8()}));
    ASSERT_TRUE(waitForReply("open"));
    send(Records({"goto10"}));
    PumpFor(100);
    send(Records({"bright100", "volume100", "play"}));
    ASSERT_TRUE(waitFor([](const QString& r) { return r.toInt() >= 10; }));
    ASSERT_TRUE(waitForReply("done"));
    EXPECT_GE(lastPosition, 15);

    // A cross-fade to a second copy, a fade to pause and back, and a fade out.
    send(Records({"open" + clip.toUtf8()}));
    ASSERT_TRUE(waitForReply("open"));
    send(Records({"bright100", "volume100", "play"}));
    ASSERT_TRUE(waitForPositionAbove(2));
    send(Records({"xopen" + clip.toUtf8()}));
    ASSERT_TRUE(waitForReply("open"));
    send(Records({"xfade300", "bright100", "volume100", "xplay"}));
    ASSERT_TRUE(waitForReply("doneXF"));
    send(Records({"pausefade200"}));
    ASSERT_TRUE(waitForReply("donePF"));
    const int fadedAt = lastPosition;
    send(Records({"resume", "infade200"}));
    ASSERT_TRUE(waitForPositionAbove(fadedAt));
    send(Records({"outfade200"}));
    ASSERT_TRUE(waitForReply("done"));

    // A picture: ready, then "pict" when shown.
    send(Records({"open" + picture.toUtf8()}));
    ASSERT_TRUE(waitForReply("open"));
    send(Records({"bright100", "size0|0|100|100", "play", "infade100"}));
    ASSERT_TRUE(waitForReply("pict"));
    send(Records({"stop"}));
    ASSERT_TRUE(waitForReply("done"));

    send(Records({"open" + dir.file(QStringLiteral("missing.mp4")).toUtf8()}));
    ASSERT_TRUE(waitFor([](const QString& r) { return r.startsWith(QStringLiteral("error")); }));

    // norvane drops the link: the player comes back on its own.
    link->abort();
    link->deleteLater();
    replies.clear();
    accept();

    // Programs on this machine find the player by its caption and can command it there too; the
    // replies still go to norvane.
    QLocalSocket local;
    local.connectToServer(QStringLiteral("Norvane Video"));
    ASSERT_TRUE(local.waitForConnected(kReplyMs));
    local.write(Records({"open" + clip.toUtf8()}));
    local.flush();
    ASSERT_TRUE(waitForReply("open"));

    send(Records({"close"}));
    ASSERT_TRUE(player.waitForFinished(kReplyMs));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 0);
}

}  // namespace
