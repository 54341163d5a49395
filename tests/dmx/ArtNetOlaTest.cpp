// Our Art-Net and sACN (E1.31) frames decoded by a peer nobody here wrote: the Open Lighting
// Architecture daemon with an Art-Net or an E1.31 input, read back through its own web interface. Everything runs in a network
// namespace of this test program's own (only its loopback exists there), so neither our frames nor
// OLA's own Art-Net traffic can leave the machine. olad refuses to run as root: it runs as nobody.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "NorvaneInstance.h"
#include "ScriptedOperator.h"
#include "TestEventLoop.h"
#include "TestShowFiles.h"
#include "dmx/DmxOutput.h"

namespace nv {
namespace {

QString g_netnsProblem;
QString g_sacnNetProblem;
// OLA's E1.31 input never listens on a loopback interface: inside the namespace a veth pair stands
// for the lighting network, with this address on our end.
const QString kSacnNodeAddress = QStringLiteral("10.77.0.1");
const QString kSacnInterface = QStringLiteral("nv0");

// A network namespace with only its loopback, brought up.
bool EnterPrivateNetwork() {
    if (geteuid() != 0) {
        g_netnsProblem = QStringLiteral("a network namespace needs root here");
        return false;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        g_netnsProblem = QStringLiteral("unshare(CLONE_NEWNET) failed");
        return false;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    // Multicast too: sACN goes to a group, which OLA joins on the loopback.
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 &&
                    (ifr.ifr_flags |= IFF_UP | IFF_MULTICAST, ioctl(fd, SIOCSIFFLAGS, &ifr) == 0);
    if (fd >= 0) close(fd);
    if (!up) {
        g_netnsProblem = QStringLiteral("the namespace's loopback could not be brought up");
        return false;
    }
    const int veth = std::system(
        "ip link add nv0 type veth peer name nv1 && ip addr add 10.77.0.1/24 dev nv0 && "
        "ip link set nv1 up && ip link set nv0 up multicast on");
    if (veth != 0) g_sacnNetProblem = QStringLiteral("no veth pair could be made in the namespace (iproute2?)");
    return true;
}

int FreeTcpPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

QByteArray HttpGet(int port, const QString& path) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!s.waitForConnected(2000)) return {};
    s.write("GET " + path.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray all;
    while (s.waitForReadyRead(2000))
        all += s.readAll();
    const int body = all.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : all.mid(body + 4);
}

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

// Which input OLA listens with, and the OLA universe its port 0 is patched to (an E1.31 port
// takes the sACN universe of the same number).
enum class OlaInput { ArtNet, E131 };

class OlaDaemon {
  public:
    explicit OlaDaemon(OlaInput input = OlaInput::ArtNet) : input_(input) {}
    int UniverseId() const { return input_ == OlaInput::ArtNet ? 0 : 1; }
    bool Start() {
        if (!dir_.isValid()) return false;
        // olad runs as nobody and must write its configuration here.
        QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777));
        const bool artnet = input_ == OlaInput::ArtNet;
        QFile conf(dir_.filePath(artnet ? QStringLiteral("ola-artnet.conf") : QStringLiteral("ola-e131.conf")));
        if (!conf.open(QIODevice::WriteOnly)) return false;
        if (artnet)
            conf.write(
                "enabled = true\nip = 127.0.0.1\nuse_loopback = true\noutput_ports = 1\nnet = 0\nsubnet = 0\n"
                "always_broadcast = false\nuse_limited_broadcast = false\nshort_name = norvane-test\n"
                "long_name = norvane-test\n");
        else
            conf.write("enabled = true\nip = " + kSacnNodeAddress.toUtf8() + "\ninput_ports = 1\noutput_ports = 0\n"
                       "ignore_preview = true\nprepend_hostname = false\nrevision = 0.46\n"
                       "draft_discovery = false\ndscp = 0\n");
        conf.close();
        QFile::setPermissions(conf.fileName(), QFileDevice::Permissions(0x6666));
        httpPort_ = FreeTcpPort();
        const QStringList olad{
            QStringLiteral(NV_OLAD), QStringLiteral("-c"),       dir_.path(),
            QStringLiteral("-p"),    QString::number(httpPort_), QStringLiteral("--no-register-with-dns-sd")};
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("olad.log")));
        if (geteuid() == 0)
            process_.start(QStringLiteral("setpriv"),
                           QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                       QStringLiteral("--clear-groups")} +
                               olad);
        else
            process_.start(olad.first(), olad.mid(1));
        if (!process_.waitForStarted(5000)) return false;
        // The device appears once the plugins are loaded; its input port 0 takes the universe.
        const QRegularExpression device(artnet ? QStringLiteral("Device (\\d+): ArtNet")
                                               : QStringLiteral("Device (\\d+): E1.31"));
        for (int i = 0; i < 100 && process_.state() == QProcess::Running; ++i) {
            const auto m = device.match(Run(QStringLiteral("ola_dev_info"), {}));
            if (m.hasMatch()) {
                const QString out =
                    Run(QStringLiteral("ola_patch"),
                        {QStringLiteral("-d"), m.captured(1), QStringLiteral("-p"), QStringLiteral("0"),
                         QStringLiteral("-i"), QStringLiteral("-u"), QString::number(UniverseId())});
                return out.trimmed().isEmpty();
            }
            test::PumpFor(100);
        }
        return false;
    }
    ~OlaDaemon() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();  // SIGTERM to its own pid
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    // The patched universe as OLA decoded it.
    std::vector<int> Universe() const {
        const QJsonArray dmx =
            QJsonDocument::fromJson(HttpGet(httpPort_, QStringLiteral("/get_dmx?u=%1").arg(UniverseId())))
                                   .object()
                                   .value("dmx")
                                   .toArray();
        std::vector<int> out;
        for (const auto& v : dmx)
            out.push_back(v.toInt());
        return out;
    }
    QString Log() const {
        QFile f(dir_.filePath(QStringLiteral("olad.log")));
        f.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(f.readAll().right(2000));
    }

  private:
    OlaInput input_;
    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/nv-ola-XXXXXX")};
    QProcess process_;
    int httpPort_ = 0;
};

struct OlaFixture : ::testing::Test {
    void SetUp() override {
        if (!g_netnsProblem.isEmpty()) GTEST_SKIP() << "no private network: " << g_netnsProblem.toStdString();
        if (QString(NV_OLAD).isEmpty()) GTEST_SKIP() << "olad is not installed";
        ASSERT_TRUE(ola.Start()) << ola.Log().toStdString();
    }
    test::TestApplication app;
    test::ScriptedOperator op;
    OlaDaemon ola;
};

TEST_F(OlaFixture, OlaDecodesTheFramesOfDmxCues) {
    DmxOutputConfig config;
    config.artNetBindPort = 0;  // OLA holds the Art-Net port on this machine
    DmxOutput dmx(op, config);
    dmx.Open(false, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(dmx.DmxCue(QStringLiteral("1@255, 2@128 , 10@0, 512@77, 513@9"), {}));
    std::vector<int> expected(512, 0);
    expected[0] = 255;
    expected[1] = 128;
    expected[511] = 77;
    std::vector<int> seen;
    EXPECT_TRUE(test::PumpUntil([&] { return (seen = ola.Universe()) == expected; }, 5000))
        << "OLA has " << seen.size() << " channels" << ola.Log().toStdString();

    ASSERT_TRUE(dmx.DmxCue(QStringLiteral("2@0, 5@300"), {}));
    expected[1] = 0;
    expected[4] = 44;
    EXPECT_TRUE(test::PumpUntil([&] { return (seen = ola.Universe()) == expected; }, 5000));
    dmx.Blackout();
    EXPECT_TRUE(test::PumpUntil([&] { return ola.Universe() == std::vector<int>(512, 0); }, 5000));
    EXPECT_TRUE(op.messages().empty());
}

// The real program sends a DMX cue as Art-Net to OLA on this machine (the Art-Net port is OLA's,
// so the program is told and sends from another port), and its close blacks the universe out.
TEST_F(OlaFixture, TheProgramsDmxCuesReachOlaAndItsCloseBlacksOut) {
    test::NorvaneInstance program;
    program.SetIn(QStringLiteral("DMX"), QStringLiteral("USB"), QStringLiteral("0"));
    program.SetIn(QStringLiteral("DMX"), QStringLiteral("ArtPort"), QStringLiteral("127.0.0.1"));
    CueRecord cue = test::SoundCue(QStringLiteral("Lights up"), QStringLiteral("1@255, 2@128, 512@7"));
    cue.kind = QStringLiteral("3");
    const QString show =
        program.WriteShow({cue, test::SoundCue(QStringLiteral("end"), QStringLiteral("x.wav"))});
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    EXPECT_TRUE(program.LogText().contains(QStringLiteral("Could not start ArtNet")))
        << program.LogText().toStdString();

    program.Command(QStringLiteral("play 1"));
    std::vector<int> expected(512, 0);
    expected[0] = 255;
    expected[1] = 128;
    expected[511] = 7;
    std::vector<int> seen;
    EXPECT_TRUE(test::PumpUntil([&] { return (seen = ola.Universe()) == expected; }, 8000))
        << program.LogText().toStdString();
    EXPECT_EQ(program.Terminate(), 0);
    EXPECT_TRUE(test::PumpUntil([&] { return ola.Universe() == std::vector<int>(512, 0); }, 5000));
}

struct OlaSacnFixture : ::testing::Test {
    void SetUp() override {
        if (!g_netnsProblem.isEmpty()) GTEST_SKIP() << "no private network: " << g_netnsProblem.toStdString();
        if (!g_sacnNetProblem.isEmpty()) GTEST_SKIP() << g_sacnNetProblem.toStdString();
        if (QString(NV_OLAD).isEmpty()) GTEST_SKIP() << "olad is not installed";
        ASSERT_TRUE(ola.Start()) << ola.Log().toStdString();
    }
    test::TestApplication app;
    test::ScriptedOperator op;
    OlaDaemon ola{OlaInput::E131};
};

// sACN by unicast to the node: OLA shows the DMX cues' values, then the all-zero frame.
TEST_F(OlaSacnFixture, OlaDecodesSacnSentToTheNode) {
    DmxOutput dmx(op);
    dmx.Open(false, QString());
    SacnSettings sacn;
    sacn.enabled = true;
    sacn.source.cid = NewSacnCid();
    sacn.source.name = QStringLiteral("Norvane test");
    sacn.source.universe = 1;
    sacn.unicast = kSacnNodeAddress;
    dmx.UseSacn(sacn);
    ASSERT_TRUE(dmx.DmxCue(QStringLiteral("1@255, 2@128, 512@77"), {}));
    std::vector<int> expected(512, 0);
    expected[0] = 255;
    expected[1] = 128;
    expected[511] = 77;
    std::vector<int> seen;
    EXPECT_TRUE(test::PumpUntil([&] { return (seen = ola.Universe()) == expected; }, 8000))
        << "OLA has " << seen.size() << " channels" << ola.Log().toStdString();
    dmx.Blackout();
    EXPECT_TRUE(test::PumpUntil([&] { return ola.Universe() == std::vector<int>(512, 0); }, 5000));
    dmx.Close();
    EXPECT_TRUE(op.messages().empty());
}

// The real program, set up by its settings file for sACN alone (no Art-Net, no USB) by multicast
// on the namespace's lighting network: a DMX cue reaches OLA, and the close blacks the universe out. The program keeps
// the CID it made in its settings.
TEST_F(OlaSacnFixture, TheProgramsDmxCuesReachOlaByMulticast) {
    test::NorvaneInstance program;
    program.SetIn(QStringLiteral("DMX"), QStringLiteral("USB"), QStringLiteral("0"));
    program.SetIn(QStringLiteral("DMX"), QStringLiteral("sACN"), QStringLiteral("1"));
    program.SetIn(QStringLiteral("DMX"), QStringLiteral("sACNUniverse"), QStringLiteral("1"));
    program.SetIn(QStringLiteral("DMX"), QStringLiteral("sACNInterface"), kSacnInterface);
    CueRecord cue = test::SoundCue(QStringLiteral("Lights up"), QStringLiteral("1@255, 2@128, 512@7"));
    cue.kind = QStringLiteral("3");
    const QString show =
        program.WriteShow({cue, test::SoundCue(QStringLiteral("end"), QStringLiteral("x.wav"))});
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    program.Command(QStringLiteral("play 1"));
    std::vector<int> expected(512, 0);
    expected[0] = 255;
    expected[1] = 128;
    expected[511] = 7;
    std::vector<int> seen;
    EXPECT_TRUE(test::PumpUntil([&] { return (seen = ola.Universe()) == expected; }, 8000))
        << program.LogText().toStdString() << ola.Log().toStdString();
    EXPECT_EQ(program.Terminate(), 0);
    EXPECT_TRUE(test::PumpUntil(
        [&] {
            seen = ola.Universe();
            return seen.empty() || seen == std::vector<int>(512, 0);
        },
        5000));
    const QRegularExpression cid(QStringLiteral("sACNCID=[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"));
    EXPECT_TRUE(cid.match(program.SettingsText()).hasMatch()) << program.SettingsText().toStdString();
}

}  // namespace
}  // namespace nv

int main(int argc, char** argv) {
    nv::EnterPrivateNetwork();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
