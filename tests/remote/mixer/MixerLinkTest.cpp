// The mixer link over loopback: what a mixer cue sends, in which order, and what it does when the
// range, the host or a command is wrong.
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "../link/LinkTestSupport.h"
#include "ScriptedOperator.h"
#include "TempDir.h"
#include "remote/mixer/MixerLink.h"
#include "support/Log.h"

namespace nv::test {
namespace {

// Fixture that moves the current folder into a temporary one with logging on, so LogText can read
// what the link logged, and catches what links send on loopback in desk; ChannelsReceived reduces
// channel datagrams to "NN=V" strings.
class MixerLinkTest : public LinkTest {
  protected:
    // Logging is switched on only after the folder change, so the log file lands in dir_.
    MixerLinkTest() {
        // The log goes to the current folder.
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        SetLogLevel(1);
    }
    // The destructor body runs before dir_ is destroyed, so the folder is left before it is
    // removed, and later tests go back to log level 0.
    ~MixerLinkTest() override {
        SetLogLevel(0);
        QDir::setCurrent(previous_);
    }

    std::unique_ptr<MixerLink> Link(const QString& host, int port, int start, int end) {
        MixerSettings s;
        s.host = host;
        s.port = port;
        s.start = start;
        s.end = end;
        // Errors the link reports through its callback are appended to errors; operator messages
        // go to op instead.
        return std::make_unique<MixerLink>(s, op, [this](const QString& e) { errors << e; });
    }

    QString LogText() const { return QString::fromLatin1(TempDir::read(dir_.file("LogFile.txt"))); }

    // The channel and value of each '/ch/NN/mix/on ,i V' datagram caught so far ("05=1").
    QStringList ChannelsReceived() const {
        QStringList out;
        for (const QNetworkDatagram& d : desk.received) {
            const QByteArray b = d.data();
            // A channel datagram is 24 bytes: "/ch/NN/mix/on" padded to 16, ",i" padded to 4, then
            // a 4-byte integer. Anything else is shown as "?" plus hex so that a mismatch prints
            // its bytes.
            if (b.size() != 24 || !b.startsWith("/ch/") || b.mid(16, 4) != QByteArray(",i\0\0", 4)) {
                out << QStringLiteral("?") + QString::fromLatin1(b.toHex());
                continue;
            }
            // The integer is big-endian, so its last byte holds the 0 or 1: "/ch/05/mix/on ,i 1"
            // becomes "05=1".
            out << QString::fromLatin1(b.mid(4, 2)) + "=" + QString::number(quint8(b[23]));
        }
        return out;
    }

    TempDir dir_;
    QString previous_;
    ScriptedOperator op;
    QStringList errors;
    DatagramCatcher desk;
};

TEST_F(MixerLinkTest, AChannelListSendsEveryChannelOfTheRangeInOrder) {
    ASSERT_TRUE(desk.Bound());
    auto link = Link("127.0.0.1", desk.Port(), 1, 8);
    EXPECT_TRUE(link->Connected());

    ASSERT_TRUE(link->ParseMutes("2,5-6"));
    QElapsedTimer clock;
    clock.start();
    // MixerCue returns only after its paced messages have gone, so timing the call measures the
    // pauses.
    EXPECT_TRUE(link->MixerCue("2,5-6"));
    // Seven pauses between eight messages, with room for a timer firing a little early.
    EXPECT_GE(clock.elapsed(), 7 * 10);
    ASSERT_TRUE(PumpUntil([&] { return desk.received.size() >= 8; }));
    // Every channel of range 1-8 is sent, not only the listed ones: 2, 5 and 6 are 1 and the rest
    // are 0.
    EXPECT_EQ(ChannelsReceived(),
              QStringList({"01=0", "02=1", "03=0", "04=0", "05=1", "06=1", "07=0", "08=0"}));
    EXPECT_TRUE(LogText().contains(" - Mute /ch/02/mix/on ,i 1\r\n"));

    // Cleared so the second cue's eight datagrams are counted on their own.
    desk.received.clear();
    ASSERT_TRUE(link->ParseMutes("None"));
    EXPECT_TRUE(link->MixerCue("None"));
    ASSERT_TRUE(PumpUntil([&] { return desk.received.size() >= 8; }));
    EXPECT_EQ(ChannelsReceived(),
              QStringList({"01=0", "02=0", "03=0", "04=0", "05=0", "06=0", "07=0", "08=0"}));
    EXPECT_TRUE(op.messages().empty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MixerLinkTest, WithoutARangeTheOperatorIsToldAndNothingIsSent) {
    auto link = Link("127.0.0.1", desk.Port(), 0, 0);
    for (const QString cue : {"2,5-6", "/ch/01/mix/on ,i 1"}) {
        SCOPED_TRACE(cue.toStdString());
        // Cleared for each cue, so each cue must raise exactly one message.
        op.Clear();
        link->ParseMutes(cue);
        EXPECT_FALSE(link->MixerCue(cue));
        ASSERT_EQ(op.messages().size(), 1u);
        EXPECT_EQ(op.messages()[0].title, "Mixer Channel problem");
        EXPECT_EQ(op.messages()[0].text,
                  "You have not yet selected a mixer range.\r\n"
                  "Please go to Options > Set Defaults to do so.");
    }
    // After some pumping, nothing has reached the desk.
    PumpFor(30);
    EXPECT_TRUE(desk.received.empty());
}

TEST_F(MixerLinkTest, ARangeBeyondTheDeskSendsItsThirtyTwoChannelsOnly) {
    // Range 0-40 is clipped to 1-32: each cue sends 32 datagrams, so two cues give 64, and got[32]
    // is the second cue's channel 1.
    auto link = Link("127.0.0.1", desk.Port(), 0, 40);
    ASSERT_TRUE(link->ParseMutes("32"));
    EXPECT_TRUE(link->MixerCue("32"));
    EXPECT_TRUE(link->MixerCue("32"));
    ASSERT_TRUE(PumpUntil([&] { return desk.received.size() >= 64; }));
    const QStringList got = ChannelsReceived();
    EXPECT_EQ(got.first(), "01=0");
    EXPECT_EQ(got[31], "32=1");
    EXPECT_EQ(got[32], "01=0");
    // Said once, not at every cue.
    EXPECT_EQ(LogText().count("Mixer range 0-40 reaches beyond channels 1-32: channel 0 and 33-40 not sent"),
              1);
}

TEST_F(MixerLinkTest, RawCommandsGoOutOneByOne) {
    auto link = Link("127.0.0.1", desk.Port(), 1, 8);
    // The cue is split at each ";": "junk" is logged and skipped without an error, the empty piece
    // is dropped and the leading blank of " /a" is trimmed, which leaves four datagrams from six
    // pieces.
    const QString cue = "/ch/01/mix/fader ,f 0.75; /a ,x 1;junk;;/n ,s \"open;/c";
    ASSERT_TRUE(link->ParseMutes(cue));
    ASSERT_TRUE(link->RawMode());
    EXPECT_TRUE(link->MixerCue(cue));
    ASSERT_TRUE(PumpUntil([&] { return desk.received.size() >= 4; }));
    // Pumping on after four datagrams have arrived shows that no fifth one follows.
    PumpFor(20);
    ASSERT_EQ(desk.received.size(), 4u);
    EXPECT_EQ(desk.received[0].data(), QByteArray("/ch/01/mix/fader\0\0\0\0,f\0\0\x3f\x40\0\0", 28));
    // An unknown type: the address alone.
    EXPECT_EQ(desk.received[1].data(), QByteArray("/a\0\0", 4));
    // The ";" ends the piece even inside an open quote.
    EXPECT_EQ(desk.received[2].data(), QByteArray("/n\0\0,s\0\0\"open\0\0\0", 16));
    EXPECT_EQ(desk.received[3].data(), QByteArray("/c\0\0,\0\0\0", 8));
    const QString log = LogText();
    EXPECT_TRUE(log.contains(" - Mixer /ch/01/mix/fader ,f 0.75\r\n"));
    EXPECT_TRUE(log.contains(" - Mixer /a ,x 1\r\n"));
    EXPECT_TRUE(log.contains("\"junk\" does not begin with \"/\""));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MixerLinkTest, AFloatThatIsNoNumberEndsTheCueThere) {
    auto link = Link("127.0.0.1", desk.Port(), 1, 8);
    const QString cue = "/a ,i 1;/b ,f loud;/c ,i 2";
    ASSERT_TRUE(link->ParseMutes(cue));
    // "/a" is sent before "/b ,f loud" fails; the failure goes to the error callback, not to the
    // operator, and "/c" is never sent.
    EXPECT_FALSE(link->MixerCue(cue));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("\"loud\"")) << errors[0].toStdString();
    PumpFor(50);
    ASSERT_EQ(desk.received.size(), 1u);
    EXPECT_EQ(desk.received[0].data(), QByteArray("/a\0\0,i\0\0\0\0\0\x01", 12));
    EXPECT_FALSE(LogText().contains("Mixer /c"));
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(MixerLinkTest, AHostThatDoesNotResolveSendsNothingAndTheShowGoesOn) {
    // The .invalid domain is reserved and never resolves, so the lookup ends in failure.
    auto link = Link("desk.invalid", desk.Port(), 1, 8);
    std::vector<bool> changes;
    link->OnConnectedChanged([&](bool c) { changes.push_back(c); });
    ASSERT_TRUE(link->ParseMutes("1"));
    // Asked before the lookup has answered, and again after it failed.
    EXPECT_FALSE(link->MixerCue("1"));
    EXPECT_TRUE(LogText().contains("Mixer host \"desk.invalid\" does not resolve yet"));
    ASSERT_TRUE(PumpUntil(
        [&] { return LogText().contains("Mixer host \"desk.invalid\" does not resolve: "); }, 20000));
    EXPECT_FALSE(link->MixerCue("1"));
    EXPECT_TRUE(LogText().contains("mixer cue not sent"));
    EXPECT_FALSE(link->Connected());
    // The link was never connected, so no change is reported.
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(op.messages().empty());
    EXPECT_TRUE(errors.isEmpty());

    // Set Defaults points it at the desk: the next cue goes out.
    link->SetTarget("localhost", desk.Port());
    ASSERT_TRUE(PumpUntil([&] { return link->Connected(); }, 20000));
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_EQ(link->Address(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(link->MixerCue("1"));
    ASSERT_TRUE(PumpUntil([&] { return desk.received.size() >= 8; }));
    EXPECT_EQ(ChannelsReceived().first(), "01=1");

    // Port 0 leaves the link unconnected, and that change is reported as false.
    link->SetTarget("127.0.0.1", 0);
    EXPECT_FALSE(link->Connected());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(MixerLinkTest, SetDefaultsMovesTheCuesWithoutARestart) {
    DatagramCatcher other;
    auto link = Link("127.0.0.1", desk.Port(), 1, 2);
    ASSERT_TRUE(link->ParseMutes("2"));
    // Target and range change on a live link; the text is parsed again after SetRange, and only
    // channels 3 and 4 go out, to the new port.
    link->SetTarget("127.0.0.1", other.Port());
    link->SetRange(3, 4);
    ASSERT_TRUE(link->ParseMutes("3"));
    EXPECT_TRUE(link->MixerCue("3"));
    ASSERT_TRUE(PumpUntil([&] { return other.received.size() >= 2; }));
    EXPECT_TRUE(desk.received.empty());
    EXPECT_EQ(other.received[0].data().left(13), "/ch/03/mix/on");
    EXPECT_EQ(other.received[1].data().left(13), "/ch/04/mix/on");
}

TEST_F(MixerLinkTest, ALinkDestroyedDuringACueStopsIt) {
    auto link = Link("127.0.0.1", desk.Port(), 1, 32);
    ASSERT_TRUE(link->ParseMutes("none"));
    // The timer fires while MixerCue is still pacing its 32 messages, because that call keeps the
    // event loop running between them.
    QTimer::singleShot(30, [&] { link.reset(); });
    // Kept so that the call can still be made through a plain pointer after the timer resets the
    // unique_ptr.
    MixerLink* raw = link.get();
    EXPECT_FALSE(raw->MixerCue("none"));
    EXPECT_EQ(link, nullptr);
    PumpFor(30);
    // Some datagrams left before the link was destroyed and fewer than 32 in all, so the cue
    // stopped part-way and MixerCue returned false.
    EXPECT_GE(desk.received.size(), 1u);
    EXPECT_LT(desk.received.size(), 32u);
}

}  // namespace
}  // namespace nv::test
