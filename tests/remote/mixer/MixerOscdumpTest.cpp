// liblo's oscdump as the mixing desk: an OSC implementation nobody here wrote decodes what mixer
// cues send. Skipped when liblo-tools are not installed.
#include <QProcess>
#include <QStandardPaths>

#include "../link/LinkTestSupport.h"
#include "ScriptedOperator.h"
#include "remote/mixer/MixerLink.h"

namespace nv::test {
namespace {

class MixerOscdumpTest : public LinkTest {
  protected:
    void TearDown() override {
        if (dump_.state() != QProcess::NotRunning) {
            dump_.kill();
            dump_.waitForFinished(5000);
        }
    }

    // Starts oscdump on a free port and waits until it prints what it receives.
    bool StartDump(MixerLink& link) {
        const QString oscdump = QStandardPaths::findExecutable(QStringLiteral("oscdump"));
        if (oscdump.isEmpty()) return false;
        dump_.start(oscdump, {"-L", QString::number(link.Port())});
        EXPECT_TRUE(dump_.waitForStarted(5000));
        // oscdump says nothing when it is ready, so a probe goes out until it comes back.
        const QString probe = "/probe ,i 0";
        link.ParseMutes(probe);
        QByteArray seen;
        for (int i = 0; i < 50 && !seen.contains("/probe"); ++i) {
            link.MixerCue(probe);
            PumpUntil([&] { return dump_.bytesAvailable() > 0; }, 100);
            seen += dump_.readAllStandardOutput();
        }
        EXPECT_TRUE(seen.contains("/probe")) << seen.toStdString();
        PumpFor(50);
        dump_.readAllStandardOutput();
        return true;
    }

    // The lines oscdump prints for the next `count` messages (a time stamp before each, when it
    // prints one, is cut off).
    QStringList Lines(int count) {
        QByteArray out;
        PumpUntil([&] {
            out += dump_.readAllStandardOutput();
            return out.count('\n') >= count;
        });
        PumpFor(50);
        out += dump_.readAllStandardOutput();
        QStringList lines;
        for (const QByteArray& line : out.split('\n')) {
            const qsizetype slash = line.indexOf('/');
            if (slash >= 0) lines << QString::fromLatin1(line.mid(slash)).trimmed();
        }
        return lines;
    }

    std::unique_ptr<MixerLink> Link(int start, int end) {
        MixerSettings s;
        s.port = LinkTest::FreeUdpPort();
        s.start = start;
        s.end = end;
        return std::make_unique<MixerLink>(s, op, [this](const QString& e) { errors << e; });
    }

    QProcess dump_;
    ScriptedOperator op;
    QStringList errors;
};

TEST_F(MixerOscdumpTest, AChannelListCue) {
    auto link = Link(1, 8);
    if (!StartDump(*link)) GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
    ASSERT_TRUE(link->ParseMutes("2,5-6"));
    ASSERT_TRUE(link->MixerCue("2,5-6"));
    EXPECT_EQ(Lines(8), QStringList({"/ch/01/mix/on i 0", "/ch/02/mix/on i 1", "/ch/03/mix/on i 0",
                                     "/ch/04/mix/on i 0", "/ch/05/mix/on i 1", "/ch/06/mix/on i 1",
                                     "/ch/07/mix/on i 0", "/ch/08/mix/on i 0"}));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MixerOscdumpTest, RawCommandsWithEachType) {
    auto link = Link(1, 8);
    if (!StartDump(*link)) GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
    const QString cue =
        "/ch/01/mix/fader ,f 0.75;/ch/02/mix/on ,i 0;/ch/01/config/name ,s \"Lead Vox\";/xremote";
    ASSERT_TRUE(link->ParseMutes(cue));
    ASSERT_TRUE(link->MixerCue(cue));
    const QStringList lines = Lines(4);
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], "/ch/01/mix/fader f 0.750000");
    EXPECT_EQ(lines[1], "/ch/02/mix/on i 0");
    // The quotes belong to the name.
    EXPECT_EQ(lines[2], "/ch/01/config/name s \"\"Lead Vox\"\"");
    EXPECT_EQ(lines[3], "/xremote");
}

}  // namespace
}  // namespace nv::test
