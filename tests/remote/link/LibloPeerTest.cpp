// liblo's command-line tools as OSC peers nobody here wrote: oscsend talks to the receiver, oscdump
// decodes what an OSC command cue sends. Skipped when liblo-tools are not installed.
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

#include "LinkTestSupport.h"
#include "ScriptedOperator.h"
#include "remote/link/OscLink.h"

namespace nv::test {
namespace {

class LibloPeerTest : public LinkTest {
  protected:
    // findExecutable searches PATH and returns an empty string when the tool is absent, which each
    // test turns into GTEST_SKIP.
    static QString Tool(const char* name) {
        return QStandardPaths::findExecutable(QString::fromLatin1(name));
    }

    ScriptedOperator op;
    QStringList texts;
};

TEST_F(LibloPeerTest, OscsendReachesTheChain) {
    const QString oscsend = Tool("oscsend");
    if (oscsend.isEmpty()) GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    OscLinkSettings s;
    s.OSCListen = FreeUdpPort();
    OscLink link(s, op, [this](const QString& t) { texts << t; });
    ASSERT_TRUE(link.Start());

    struct Case {
        QStringList arguments;  // after host and port
        QString expected;
    };
    // Traced: a string sent to the base passes unchanged. A string with a leading slash loses the
    // slash and gains a 0x1E character. "/goto" prefixes "goto " to its string. An integer becomes
    // its decimal text. A bare "/stopall" becomes the word alone.
    const Case cases[] = {
        {{"/nvsound", "s", "play 3"}, "play 3"},
        {{"/nvsound", "s", "/goto 4"}, QStringLiteral("goto 4") + QChar(0x1E)},
        {{"/nvsound/goto", "s", "sq12"}, "goto sq12"},
        {{"/nvsound", "i", "3"}, "3"},
        {{"/nvsound/stopall"}, "stopall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        texts.clear();
        QProcess tool;
        // oscsend takes the host and port, then the address, type tags and values. Each case runs
        // one process and waits up to 5 s for it to exit.
        tool.start(oscsend, QStringList{"127.0.0.1", QString::number(link.ListenPort())} + c.arguments);
        ASSERT_TRUE(tool.waitForFinished(5000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        ASSERT_TRUE(PumpUntil([&] { return !texts.isEmpty(); }));
        // After the first text arrives, 20 ms more pumping would catch a second one, so the check
        // demands exactly one text per datagram.
        PumpFor(20);
        EXPECT_EQ(texts, QStringList{c.expected});
    }
}

TEST_F(LibloPeerTest, OscdumpDecodesACommandCueBundle) {
    const QString oscdump = Tool("oscdump");
    if (oscdump.isEmpty()) GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
    const quint16 port = FreeUdpPort();
    OscLinkSettings s;
    s.OSCListen = FreeUdpPort();
    s.OSCHost = QStringLiteral("127.0.0.1");
    s.OSCSend = port;
    OscLink link(s, op, [](const QString&) {});

    QProcess dump;
    dump.start(oscdump, {"-L", QString::number(port)});
    ASSERT_TRUE(dump.waitForStarted(5000));
    QByteArray output;
    // oscdump prints nothing when it is ready, so the cue is sent until a copy comes back.
    QElapsedTimer clock;
    clock.start();
    // The cue is resent because a datagram sent before oscdump has bound its port is lost. The
    // loop ends when "/cue/fire" appears or after 5 s.
    while (!output.contains("/cue/fire") && clock.elapsed() < 5000) {
        ASSERT_TRUE(link.OscCommandCue(QStringLiteral("/cue/fire 12;13")));
        PumpUntil([&] { return dump.bytesAvailable() > 0; }, 100);
        output += dump.readAllStandardOutput();
    }
    dump.kill();
    dump.waitForFinished(5000);
    // oscdump prints the address, the type tags and the argument. The semicolon text therefore
    // arrived as one string argument, "12;13", not split in two.
    EXPECT_TRUE(output.contains("/cue/fire s \"12;13\"")) << output.toStdString();
    // An empty op.messages() means the send reported no problem to the operator.
    EXPECT_TRUE(op.messages().empty());
}

}  // namespace
}  // namespace nv::test
