// The defaults the Set Defaults dialog edits, on a running program: what it shows, what Save
// writes and refuses, the OSC and mixer links moved without a restart (liblo's oscsend and oscdump
// as the peers on loopback), the cue-wide device and speaker changes, and the DMX choice with a
// plain UDP socket as the Art-Net node.
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QUdpSocket>

#include "CueBytes.h"
#include "FreePort.h"
#include "ProgramFixture.h"
#include "TestEventLoop.h"
#include "app/core/DefaultsSettings.h"
#include "app/core/ListCommands.h"
#include "cuelist/CueRecord.h"
#include "dmx/ArtNetPackets.h"
#include "dmx/DmxOutput.h"
#include "remote/link/OscLink.h"
#include "remote/mixer/MixerLink.h"

namespace nv {
namespace {

using test::PumpFor;
using test::PumpUntil;
using Result = DefaultsSettings::SaveResult;

// Keeps the running show in show_ so TearDown can stop it even when a test ends early through a
// failed ASSERT.
class DefaultsSettingsTest : public test::ProgramFixture {
  protected:
    void TearDown() override {
        if (show_) Stop(*show_);
    }
    MainShow& Running(const QStringList& args = {}) {
        show_ = Start(args);
        return *show_;
    }
    // These helpers read the ini again on each call, so they always reflect what the last Save
    // wrote.
    QByteArray IniBytes() const { return test::TempDir::read(Ini()); }
    int IniInt(SettingKey key) const { return Settings(Ini()).ReadInt(key); }
    QString IniText(SettingKey key) const { return Settings(Ini()).ReadString(key); }
    // Matches on the title; the text is compared only when one is given.
    bool Told(const QString& title, const QString& text = {}) const {
        for (const OperatorMessage& m : op.messages())
            if (m.title == title && (text.isEmpty() || m.text == text)) return true;
        return false;
    }
    // Valid network values that leave the links where they are.
    static void KeepLinks(DefaultsValues& v, MainShow& show) {
        // Sets the receive port to the one the running receiver holds, so Save has no reason to
        // move it.
        v.oscListen = QString::number(show.Remote().Osc()->ListenPort());
    }

    std::unique_ptr<MainShow> show_;
};

TEST(ChannelRangeTest, Syntax) {
    struct Case {
        const char* text;
        bool ok;
        int start, end;
    };
    // "a-b" is accepted as 0..0, the same as empty, while "2-x", "18" (no dash) and the reversed
    // "8-1" are refused.
    const Case cases[] = {
        {"1-8", true, 1, 8}, {"8-1", false, 0, 0}, {"18", false, 0, 0},  {"a-b", true, 0, 0},
        {"", true, 0, 0},    {"3-3", true, 3, 3},  {"2-x", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto r = ParseChannelRange(QString::fromLatin1(c.text));
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        if (!r) continue;
        EXPECT_EQ(r->start, c.start) << c.text;
        EXPECT_EQ(r->end, c.end) << c.text;
    }
}

TEST(NetworkTextTest, PortsAndHosts) {
    // Only whole numbers from 1 to 65535 count as ports; zero, signs, decimals and empty text are
    // refused.
    for (const char* bad : {"0", "65536", "70000", "abc", "", "-5", "12.5"})
        EXPECT_FALSE(ParsePort(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(ParsePort("1"), 1);
    EXPECT_EQ(ParsePort("65535"), 65535);
    for (const char* good : {"127.0.0.1", "::1", "mixer.local", "desk-1"})
        EXPECT_TRUE(IsHostText(QString::fromLatin1(good))) << good;
    // Dotted text must be four numbers from 0 to 255; a name may not start with a dash or contain
    // an empty part.
    for (const char* bad : {"", "1.2.3", "300.1.1.1", "not an address", "a..b", "-desk"})
        EXPECT_FALSE(IsHostText(QString::fromLatin1(bad))) << bad;
}

TEST_F(DefaultsSettingsTest, ChannelRangeSavesOrStopsTheSave) {
    MainShow& show = Running();
    struct Case {
        const char* range;
        Result result;
        int start, end;
    };
    // The order of the cases matters: the refused rows expect 1 and 8 in the file because the
    // first row saved "1-8" and a refused save changes nothing.
    const Case cases[] = {
        {"1-8", Result::Saved, 1, 8}, {"8-1", Result::RangeError, 1, 8}, {"18", Result::RangeError, 1, 8},
        {"a-b", Result::Saved, 0, 0}, {"4-6", Result::Saved, 4, 6},      {"", Result::Saved, 0, 0},
    };
    for (const Case& c : cases) {
        op.Clear();
        DefaultsSettings d(show);
        d.Load();
        KeepLinks(d.Values(), show);
        // A valid fade length, so only the channel range can decide whether the save goes through.
        d.Values().fadeDur = "7";
        d.Values().channelRange = QString::fromLatin1(c.range);
        // Snapshot of the file, used to show that a refused save writes nothing.
        const QByteArray before = IniBytes();
        EXPECT_EQ(d.Save(), c.result) << c.range;
        EXPECT_EQ(IniInt(SettingKey::MixerStart), c.start) << c.range;
        EXPECT_EQ(IniInt(SettingKey::MixerEnd), c.end) << c.range;
        if (c.result == Result::RangeError) {
            EXPECT_EQ(IniBytes(), before) << c.range;
            EXPECT_TRUE(Told("Mixer Channel Range error")) << c.range;
            // No range is in use until a save succeeds.
            EXPECT_EQ(show.Remote().Mixer()->RangeEnd(), 0) << c.range;
        } else {
            EXPECT_EQ(show.Remote().Mixer()->RangeStart(), c.start) << c.range;
            EXPECT_EQ(show.Remote().Mixer()->RangeEnd(), c.end) << c.range;
            // A successful save gives the operator no message.
            EXPECT_TRUE(op.messages().empty()) << c.range;
        }
    }
}

TEST_F(DefaultsSettingsTest, EmptyFadeAndVolumeSaveTheirDefaults) {
    MainShow& show = Running();
    DefaultsSettings d(show);
    d.Load();
    KeepLinks(d.Values(), show);
    // Empty fields save as 5 and 100, and the new fade length reaches both the program's options
    // and the loaded show's options.
    d.Values().fadeDur = "";
    d.Values().cueVolume = "";
    ASSERT_EQ(d.Save(), Result::Saved);
    EXPECT_EQ(IniInt(SettingKey::FadeDur), 5);
    EXPECT_EQ(IniInt(SettingKey::CueVolume), 100);
    EXPECT_EQ(show.Options().fadeDur, 5);
    EXPECT_EQ(show.Show().Options().fadeDur, 5);
    EXPECT_EQ(show.Options().cueVolume, 100);
}

TEST_F(DefaultsSettingsTest, MissingOscPortsShowThePortsInUseAndAreWritten) {
    MainShow& show = Running();
    // The file without the two keys, as a fresh installation has it.
    QByteArray ini = IniBytes();
    QList<QByteArray> kept;
    // Removes both OSC port lines and keeps every other line of the ini.
    for (const QByteArray& line : ini.split('\n'))
        if (!line.startsWith("OSCListen=") && !line.startsWith("OSCSend=")) kept << line;
    WriteIni(kept.join('\n'));
    ASSERT_FALSE(IniBytes().contains("OSCListen"));

    DefaultsSettings d(show);
    d.Load();
    // With the keys gone, Load fills the dialog with these values, and Save then writes both keys
    // out.
    EXPECT_EQ(d.Values().oscSend, "50550");
    EXPECT_EQ(d.Values().oscListen, "50555");
    EXPECT_EQ(d.Values().oscHost, "127.0.0.1");
    EXPECT_EQ(d.Values().mixerPort, "10023");
    ASSERT_EQ(d.Save(), Result::Saved);
    EXPECT_EQ(IniInt(SettingKey::OSCSend), 50550);
    EXPECT_EQ(IniInt(SettingKey::OSCListen), 50555);
    EXPECT_TRUE(IniBytes().contains("OSCSend=50550"));
    EXPECT_TRUE(IniBytes().contains("OSCListen=50555"));
}

TEST_F(DefaultsSettingsTest, NetworkTextsThatAreNoAddressOrPortAreRefused) {
    MainShow& show = Running();
    const quint16 listening = show.Remote().Osc()->ListenPort();
    ASSERT_NE(listening, 0);
    struct Case {
        QString DefaultsValues::*field;
        const char* text;
    };
    // Each case spoils one field through a member pointer, leaving every other value as loaded.
    const Case cases[] = {
        {&DefaultsValues::oscSend, "0"},          {&DefaultsValues::oscSend, "70000"},
        {&DefaultsValues::oscListen, "abc"},      {&DefaultsValues::oscListen, ""},
        {&DefaultsValues::mixerPort, "65536"},    {&DefaultsValues::oscHost, "1.2.3"},
        {&DefaultsValues::mixerIp, "no address"},
    };
    for (const Case& c : cases) {
        op.Clear();
        DefaultsSettings d(show);
        d.Load();
        KeepLinks(d.Values(), show);
        d.Values().*c.field = QString::fromLatin1(c.text);
        const QByteArray before = IniBytes();
        // One bad network field refuses the whole save: the file is unchanged, the operator is
        // told, and the receiver stays on its port.
        EXPECT_EQ(d.Save(), Result::NetworkError) << c.text;
        EXPECT_EQ(IniBytes(), before) << c.text;
        EXPECT_TRUE(Told("Network settings problem")) << c.text;
        EXPECT_EQ(show.Remote().Osc()->ListenPort(), listening) << c.text;
    }
}

// Starts oscdump on `port`; oscdump says nothing when it is ready, so `send` is repeated until
// what it sends comes back.
bool DumpReady(QProcess& dump, int port, const std::function<void()>& send, const QString& seen) {
    // The probe makes oscdump's readiness visible: nothing counts as ready until a sent message
    // appears on its output.
    dump.start(QStandardPaths::findExecutable("oscdump"), {"-L", QString::number(port)});
    if (!dump.waitForStarted(5000)) return false;
    QByteArray out;
    // Up to 50 rounds of about 100 ms, which gives oscdump roughly 5 s to start listening.
    for (int i = 0; i < 50 && !out.contains(seen.toUtf8()); ++i) {
        send();
        PumpUntil([&] { return dump.bytesAvailable() > 0; }, 100);
        out += dump.readAllStandardOutput();
    }
    // Waits briefly and then discards the output, so echoes of the probe do not reach the next
    // read.
    PumpFor(50);
    dump.readAllStandardOutput();
    return out.contains(seen.toUtf8());
}

QByteArray DumpUntil(QProcess& dump, const QByteArray& text) {
    QByteArray out;
    // Collects output until the text appears, so a line split across reads still matches.
    PumpUntil([&] {
        out += dump.readAllStandardOutput();
        return out.contains(text);
    });
    return out;
}

void EndProcess(QProcess& p) {
    // Nothing to end when the process has already exited.
    if (p.state() == QProcess::NotRunning) return;
    p.kill();  // ends this one process by its id
    p.waitForFinished(5000);
}

TEST_F(DefaultsSettingsTest, SaveMovesTheRunningOscAndMixerLinksWithoutARestart) {
    // The test needs both tools on the PATH and is skipped without them.
    if (QStandardPaths::findExecutable("oscsend").isEmpty() ||
        QStandardPaths::findExecutable("oscdump").isEmpty())
        GTEST_SKIP() << "liblo-tools are not installed";
    MainShow& show = Running();
    OscLink& osc = *show.Remote().Osc();
    MixerLink& mixer = *show.Remote().Mixer();
    ASSERT_TRUE(osc.Listening());
    const quint16 oldListen = osc.ListenPort();
    const int listen = test::FreeUdpPort();
    const int send = test::FreeUdpPort();
    const int desk = test::FreeUdpPort();
    // The new receive port must really differ from the old one, or the move would prove nothing.
    ASSERT_NE(listen, oldListen);

    DefaultsSettings d(show);
    d.Load();
    bool connectedSeen = false;
    // Latches true once any connected report arrives.
    d.WatchMixer([&](bool connected) { connectedSeen = connectedSeen || connected; });
    DefaultsValues& v = d.Values();
    v.oscHost = "127.0.0.1";
    v.oscSend = QString::number(send);
    v.oscListen = QString::number(listen);
    v.mixerIp = "127.0.0.1";
    v.mixerPort = QString::number(desk);
    v.channelRange = "1-2";
    ASSERT_EQ(d.Save(), Result::Saved);
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(IniInt(SettingKey::OSCListen), listen);
    EXPECT_EQ(IniInt(SettingKey::OSCSend), send);
    EXPECT_EQ(IniInt(SettingKey::MixerPort), desk);

    // The receiver left its old port and hears oscsend on the new one.
    EXPECT_EQ(osc.ListenPort(), listen);
    QUdpSocket oldPort;
    // Binding the old port succeeds only if the receiver has let go of it.
    EXPECT_TRUE(oldPort.bind(QHostAddress::AnyIPv4, oldListen));
    // No reply peer exists before the ping, so one appearing afterwards shows the ping arrived on
    // the new port.
    ASSERT_FALSE(osc.HasReplyPeer());
    QProcess oscsend;
    oscsend.start(QStandardPaths::findExecutable("oscsend"),
                  {"127.0.0.1", QString::number(listen), "/nvsound/ping"});
    ASSERT_TRUE(oscsend.waitForFinished(5000));
    EXPECT_EQ(oscsend.exitCode(), 0);
    EXPECT_TRUE(PumpUntil([&] { return osc.HasReplyPeer(); }, 5000));

    // OSC command cues go to the new send port.
    QProcess oscOut;
    EXPECT_TRUE(DumpReady(
        oscOut, send, [&] { osc.OscCommandCue("/probe"); }, "/probe"));
    // The command and its argument are sent to the send port that was just saved.
    ASSERT_TRUE(osc.OscCommandCue("/cue/go hello"));
    EXPECT_TRUE(DumpUntil(oscOut, "/cue/go").contains("hello"));
    EndProcess(oscOut);

    // Mixer cues go to the new desk port and switch the new range.
    EXPECT_TRUE(mixer.Connected());
    EXPECT_TRUE(connectedSeen || mixer.Connected());
    QProcess deskOut;
    EXPECT_TRUE(DumpReady(
        deskOut, desk,
        [&] {
            // The probe goes through both calls, so it reaches the desk port whichever call sends.
            mixer.ParseMutes("/probe ,i 0");
            mixer.MixerCue("/probe ,i 0");
        },
        "/probe"));
    // With range 1-2, "2" switches channel 1 off (i 0) and channel 2 on (i 1), and channel 3,
    // being outside the range, gets no message.
    ASSERT_TRUE(mixer.ParseMutes("2"));
    ASSERT_TRUE(mixer.MixerCue("2"));
    const QByteArray lines = DumpUntil(deskOut, "/ch/02/mix/on");
    EXPECT_TRUE(lines.contains("/ch/01/mix/on i 0")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("/ch/02/mix/on i 1")) << lines.toStdString();
    EXPECT_FALSE(lines.contains("/ch/03")) << lines.toStdString();
    EndProcess(deskOut);
}

TEST_F(DefaultsSettingsTest, AReceivePortInUseIsReportedAndTheReceiverStaysOff) {
    MainShow& show = Running();
    QUdpSocket taken;
    // Port 0 lets the system pick a free port, which this socket then holds while Save runs.
    ASSERT_TRUE(taken.bind(QHostAddress::AnyIPv4, 0));
    const QString port = QString::number(taken.localPort());
    DefaultsSettings d(show);
    d.Load();
    d.Values().oscListen = port;
    // A receive port that is already in use still saves: the operator is told, the receiver stays
    // off, and the ini keeps the chosen port.
    EXPECT_EQ(d.Save(), Result::Saved);
    EXPECT_TRUE(Told("OSC Network problem", "The OSC receive port " + port + " is already in use."));
    EXPECT_FALSE(show.Remote().Osc()->Listening());
    EXPECT_EQ(IniText(SettingKey::OSCListen), port);
}

std::vector<CueRecord> ThreeCues() {
    std::vector<CueRecord> cues(3);
    for (int i = 0; i < 3; ++i) {
        cues[i].name = QStringLiteral("Cue %1").arg(i + 1);
        cues[i].file = "0";
        cues[i].kind = "2";
        cues[i].device = "1";
        // Gives each cue a different speaker value, so a setting applied to all cues is visible.
        cues[i].speakers = 3 << i;  // 3, 6, 12
    }
    return cues;
}

TEST_F(DefaultsSettingsTest, SetCuesAndSetSpeakersAreEachOneUndoableChange) {
    const std::vector<CueRecord> cues = ThreeCues();
    const QString path = dir.write("show.cue", test::CueFileBytes(cues));
    MainShow& show = Running({path});
    ASSERT_EQ(show.Cues().CFilesize(), 3);
    const QByteArray original = test::TempDir::read(path);

    DefaultsSettings d(show);
    d.Load();
    // Entry 1 writes device "2" into every cue, and a single Undo restores the file byte for byte.
    d.Values().deviceEntry = 1;
    d.SetCues();
    std::vector<CueRecord> expected = cues;
    for (CueRecord& r : expected)
        r.device = "2";
    EXPECT_EQ(test::TempDir::read(path), test::CueFileBytes(expected));
    EXPECT_EQ(show.Options().device, 2);
    show.List().Undo();
    EXPECT_EQ(test::TempDir::read(path), original);

    // Every cue gets speakers 6, and again one Undo restores the original file.
    d.SetSpeakers(1);
    expected = cues;
    for (CueRecord& r : expected)
        r.speakers = 6;
    EXPECT_EQ(test::TempDir::read(path), test::CueFileBytes(expected));
    EXPECT_EQ(show.Options().speakers, 6);
    show.List().Undo();
    EXPECT_EQ(test::TempDir::read(path), original);

    // A device number a cue cannot hold is refused rather than cut to its first digit.
    d.Values().deviceEntry = 9;
    d.SetCues();
    EXPECT_TRUE(Told("Set Cues"));
    EXPECT_EQ(test::TempDir::read(path), original);
}

// A plain UDP socket on loopback as the Art-Net node.
class DefaultsDmxTest : public DefaultsSettingsTest {
  protected:
    DefaultsDmxTest() {
        // The node listens on a loopback port the system picks, and the output sends to that port.
        node.bind(QHostAddress::LocalHost, 0);
        config.artNetBindPort = 0;
        config.artNetDestinationPort = node.localPort();
        config.usbFolder = dir.path();
    }
    QList<QByteArray> Frames() {
        QList<QByteArray> out;
        // Waits 100 ms, then drains every datagram that has arrived.
        PumpFor(100);
        while (node.hasPendingDatagrams())
            out.append(node.receiveDatagram().data());
        return out;
    }
    QUdpSocket node;
    DmxOutputConfig config;
};

TEST_F(DefaultsDmxTest, TheInterfaceTextBecomesTheNodeOnTheThirdDot) {
    MainShow& show = Running();
    DmxOutput dmx(op, config);
    DefaultsSettings d(show, &dmx);
    d.Load();
    EXPECT_EQ(d.Values().dmx, DmxChoice::None);
    d.ChooseArtNet();
    EXPECT_TRUE(d.PollEnabled());
    EXPECT_TRUE(Told("ArtNet connection port", "Click Poll to find an installed port."));
    const QString address = "127.0.0.1";
    // The address is typed one character at a time; the output becomes available once the text has
    // three dots, which is at "127.0.0." (8 characters), before the last digit.
    for (qsizetype n = 1; n <= address.size(); ++n) {
        d.InterfaceEdited(address.left(n));
        const bool threeDots = address.left(n).count('.') == 3;
        EXPECT_EQ(dmx.Available(), threeDots) << address.left(n).toStdString();
    }
    EXPECT_EQ(dmx.ArtPort(), address);
    ASSERT_TRUE(dmx.DmxCue("1@9", {}));
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 1);
    // Frames are an 18-byte header followed by the 512 channels, so channel 1 sits at byte 18.
    EXPECT_EQ(static_cast<std::uint8_t>(frames[0][18]), 9);
}

TEST_F(DefaultsDmxTest, NoneSendsOneZeroUniverseThenReleasesTheOutput) {
    MainShow& show = Running();
    DmxOutput dmx(op, config);
    dmx.Open(false, "127.0.0.1");
    // The cue sets channels 1 and 512, and the test expects two frames from it.
    ASSERT_TRUE(dmx.DmxCue("1@255, 512@7", {}));
    ASSERT_EQ(Frames().size(), 2);
    DefaultsSettings d(show, &dmx);
    d.Load();
    EXPECT_EQ(d.Values().dmx, DmxChoice::ArtNet);
    EXPECT_EQ(d.Values().artPort, "127.0.0.1");
    d.ChooseNone();
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 1);
    // Choosing none sends one last frame of 18 header bytes plus 512 zero channels.
    ASSERT_EQ(frames[0].size(), 18 + 512);
    EXPECT_EQ(frames[0].mid(18), QByteArray(512, '\0'));
    EXPECT_FALSE(dmx.Available());
    EXPECT_EQ(dmx.ArtNet(), nullptr);
    EXPECT_TRUE(d.Values().artPort.isEmpty());
    EXPECT_FALSE(d.PollEnabled());
    // Nothing more goes out once it is released.
    EXPECT_FALSE(dmx.DmxCue("1@10", {}));
    EXPECT_TRUE(Frames().isEmpty());
}

TEST_F(DefaultsDmxTest, APollWithOneNodeAnsweringMakesItTheInterface) {
    MainShow& show = Running();
    // The node answers every ArtPoll with a reply naming 127.0.0.1.
    QObject::connect(&node, &QUdpSocket::readyRead, [this] {
        while (node.hasPendingDatagrams()) {
            const QNetworkDatagram d = node.receiveDatagram();
            // Only datagrams equal to CreateArtPoll() get an answer; anything else is ignored.
            if (d.data() != CreateArtPoll()) continue;
            QByteArray reply("Art-Net\0\x00\x21\x7f\x00\x00\x01", 14);
            // The reply is padded with zero bytes to 239 bytes in all.
            reply.append(225, '\0');
            node.writeDatagram(reply, d.senderAddress(), static_cast<quint16>(d.senderPort()));
        }
    });
    DmxOutput dmx(op, config);
    DefaultsSettings d(show, &dmx);
    d.Load();
    d.ChooseArtNet();
    std::optional<QStringList> answered;
    d.Poll([&](const QStringList& nodes) { answered = nodes; }, "127.0.0.1");
    // Waits one second beyond the poll's own timeout, so the answer arrives even if the callback
    // fires only when the poll ends.
    ASSERT_TRUE(PumpUntil([&] { return answered.has_value(); }, DefaultsSettings::kPollTimeoutMs + 1000));
    // With exactly one node answering, that node becomes the interface, and the output is ready to
    // send to it.
    EXPECT_EQ(*answered, QStringList{"127.0.0.1"});
    EXPECT_EQ(d.Values().artPort, "127.0.0.1");
    EXPECT_TRUE(dmx.Available());
    EXPECT_EQ(d.Nodes(), QStringList{"127.0.0.1"});
}

}  // namespace
}  // namespace nv
