/*
 * Exercises SystemVolume against real sound servers. These are a private pulseaudio daemon with a
 * null sink in a temporary folder, a missing socket path, a socket that never answers, and the
 * ALSA "pulse" card used when no server is reachable. pactl, run against the same daemon, sets and
 * reads the sink apart from the code under test, so each result is checked from outside. The tests
 * cover percent and scalar round trips, clamping, rounding, channel balance, mute, steps, one-time
 * error reports, and reconnection after the server comes and goes. Tests that need the daemon skip
 * when pulseaudio is not on the PATH.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "TempDir.h"
#include "support/SystemVolume.h"

// Readable failure output for the message texts.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace nv {
namespace {

using namespace std::chrono_literals;

// Expected messages, compared word for word with LastError and TakeErrorToReport.
const QString kInitFailed =
    QStringLiteral("The master volume fader cannot set the machine's volume: no sound server (PulseAudio or PipeWire) and no ALSA mixer was found.");
const QString kNotInitialized = QStringLiteral("Volume control not initialized");
// A card name given so that the ALSA fallback cannot open, leaving PulseAudio as the only backend
// that may succeed.
const QString kNoSuchCard = QStringLiteral("nvtest-no-such-card");

// Sets environment variables for the life of the object and puts the old values back.
class ScopedEnv {
  public:
    // Only the first Set of a name saves the old value, so the destructor restores what was there
    // before the test. An unset variable is saved as a default, null QByteArray.
    void Set(const char* name, const QByteArray& value) {
        if (!saved_.count(name))
            saved_[name] = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
        qputenv(name, value);
    }
    // A null saved value means the variable did not exist, so it is removed rather than set to
    // empty.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value.isNull())
                qunsetenv(name.c_str());
            else
                qputenv(name.c_str(), value);
        }
    }

  private:
    std::map<std::string, QByteArray> saved_;
};

// A private PulseAudio daemon listening on a socket in a temporary folder, optionally with a null sink
// "nvtest" that becomes its default sink. Stopped by its process id.
class PulseDaemon {
  public:
    explicit PulseDaemon(QString folder) : folder_(std::move(folder)) {}
    ~PulseDaemon() { Stop(); }

    // True when a pulseaudio executable is found on the PATH. Every daemon test checks this first
    // and skips otherwise.
    static bool Installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
    }
    // The server address for the socket that Start's module-native-protocol-unix line creates in
    // the folder.
    QString Address() const { return QStringLiteral("unix:") + folder_ + QStringLiteral("/native"); }

    // Returns an empty text when the daemon answers, else what went wrong.
    QString Start(bool withSink = true) {
        // -n skips the default script, so only the modules listed here load. Running undaemonized
        // keeps it a child whose pid Stop can signal. The idle time of -1 and --disallow-exit keep
        // it from exiting on its own. Anonymous auth lets clients in without a cookie.
        QStringList args = {QStringLiteral("-n"),
                            QStringLiteral("--daemonize=no"),
                            QStringLiteral("--use-pid-file=no"),
                            QStringLiteral("--exit-idle-time=-1"),
                            QStringLiteral("--system=no"),
                            QStringLiteral("--disallow-exit"),
                            QStringLiteral("-L"),
                            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + folder_ +
                                QStringLiteral("/native")};
        // Without this sink the server runs with no output at all, which
        // ServerWithoutOutputThenWithOne relies on.
        if (withSink) args << QStringLiteral("-L") << QStringLiteral("module-null-sink sink_name=nvtest");
        process_ = std::make_unique<QProcess>();
        process_->setProcessEnvironment(Environment());
        process_->setProcessChannelMode(QProcess::MergedChannels);
        // Merged output goes to a log file in the folder, so nothing has to read the daemon's
        // pipes.
        process_->setStandardOutputFile(folder_ + QStringLiteral("/daemon.log"));
        process_->start(QStringLiteral("pulseaudio"), args);
        if (!process_->waitForStarted(5000)) return QStringLiteral("pulseaudio did not start");
        // Polls "pactl info" up to 100 times, 100 ms apart, and gives up early if the daemon has
        // already exited.
        for (int i = 0; i < 100; ++i) {
            if (Pactl({QStringLiteral("info")}).contains(QStringLiteral("Server Name"))) return QString();
            if (process_->state() == QProcess::NotRunning) break;
            QThread::msleep(100);
        }
        return QStringLiteral("pulseaudio did not answer");
    }

    // Does nothing if the daemon never started or has exited. SIGTERM is sent first, then SIGKILL
    // after 5 s. A later Start replaces process_, so the daemon can be restarted.
    void Stop() {
        if (!process_ || process_->state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(process_->processId()), SIGTERM);
        if (!process_->waitForFinished(5000)) {
            ::kill(static_cast<pid_t>(process_->processId()), SIGKILL);
            process_->waitForFinished(5000);
        }
    }

    // Runs pactl with the daemon's environment, so PULSE_SERVER points it at this daemon. Returns
    // the merged output, or an empty text after a 5 s timeout, so checks on the result fail
    // instead of hanging.
    QString Pactl(const QStringList& args) const {
        QProcess pactl;
        pactl.setProcessEnvironment(Environment());
        pactl.setProcessChannelMode(QProcess::MergedChannels);
        pactl.start(QStringLiteral("pactl"), args);
        if (!pactl.waitForFinished(5000)) {
            pactl.kill();
            pactl.waitForFinished(1000);
            return QString();
        }
        return QString::fromLocal8Bit(pactl.readAll());
    }

    // The per-channel percentages `pactl get-sink-volume nvtest` shows.
    std::vector<int> SinkPercents() const {
        std::vector<int> percents;
        // Captures the number before each "%" that follows a slash, giving one value per channel.
        // A stereo sink at 60% gives {60, 60}.
        static const QRegularExpression percent(QStringLiteral("/\\s*(\\d+)%"));
        auto it = percent.globalMatch(Pactl({QStringLiteral("get-sink-volume"), QStringLiteral("nvtest")}));
        while (it.hasNext())
            percents.push_back(it.next().captured(1).toInt());
        return percents;
    }

    // Trimmed text such as "Mute: yes", compared as a whole by the tests.
    QString SinkMute() const {
        return Pactl({QStringLiteral("get-sink-mute"), QStringLiteral("nvtest")}).trimmed();
    }

  private:
    // HOME and both runtime paths point at the temporary folder, so the daemon and pactl keep
    // their state there.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH"})
            env.insert(QString::fromLatin1(name), folder_);
        env.insert(QStringLiteral("PULSE_SERVER"), Address());
        return env;
    }

    QString folder_;
    std::unique_ptr<QProcess> process_;
};

// Options with an explicit server address and an ALSA card that cannot be opened, so only the
// PulseAudio path is tried.
SystemVolumeOptions PulseOnly(const QString& server) {
    SystemVolumeOptions options;
    options.pulseServer = server;
    options.alsaCard = kNoSuchCard;
    return options;
}

// One daemon for the tests that only need a working default sink.
class SystemVolumePulseTest : public ::testing::Test {
  protected:
    // One daemon serves all tests of the suite. Its start error is kept and reported by each
    // test's SetUp, since SetUpTestSuite cannot skip or fail a single test.
    static void SetUpTestSuite() {
        if (!PulseDaemon::Installed()) return;
        folder_ = new test::TempDir();
        daemon_ = new PulseDaemon(folder_->path());
        startError_ = daemon_->Start();
    }
    // Deleting the daemon stops it before its folder is removed. Both pointers are null when
    // pulseaudio was missing, and deleting null does nothing.
    static void TearDownTestSuite() {
        delete daemon_;
        delete folder_;
        daemon_ = nullptr;
        folder_ = nullptr;
    }
    // The tests share one daemon and change its sink, so each one starts from 60% and unmuted.
    // MuteRoundTrips expects exactly this 60 afterwards.
    void SetUp() override {
        if (!PulseDaemon::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(startError_.isEmpty()) << startError_.toStdString();
        volume_ = std::make_unique<SystemVolume>(PulseOnly(daemon_->Address()));
        ASSERT_TRUE(volume_->IsInitialized()) << volume_->LastError().toStdString();
        ASSERT_EQ(volume_->ActiveBackend(), SystemVolume::Backend::PulseAudio);
        daemon_->Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("nvtest"), QStringLiteral("60%")});
        daemon_->Pactl({QStringLiteral("set-sink-mute"), QStringLiteral("nvtest"), QStringLiteral("0")});
    }

    static PulseDaemon& daemon() { return *daemon_; }
    SystemVolume& volume() { return *volume_; }

  private:
    inline static test::TempDir* folder_ = nullptr;
    inline static PulseDaemon* daemon_ = nullptr;
    inline static QString startError_;
    std::unique_ptr<SystemVolume> volume_;
};

TEST_F(SystemVolumePulseTest, PercentReachesTheDefaultSinkAndReadsBack) {
    // The list covers both ends and values between, and pactl must show the same percent on both
    // channels.
    for (int percent : {0, 1, 33, 50, 99, 100}) {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(volume().SetMasterVolumePercent(percent)) << volume().LastError().toStdString();
        EXPECT_EQ(volume().GetMasterVolumePercent(), percent);
        EXPECT_EQ(daemon().SinkPercents(), std::vector<int>({percent, percent}));
        EXPECT_TRUE(volume().LastError().isEmpty());
    }
}

TEST_F(SystemVolumePulseTest, OutOfRangeValuesAreClamped) {
    struct Case {
        int percent;
        int expected;
    };
    // Each case first sets 60, so a clamp to 100 or 0 shows as a real change. INT_MIN and INT_MAX
    // must clamp just as 150 and -5 do.
    for (const Case c : {Case{150, 100}, Case{101, 100}, Case{-5, 0}, Case{INT_MIN, 0}, Case{INT_MAX, 100}}) {
        SCOPED_TRACE(c.percent);
        ASSERT_TRUE(volume().SetMasterVolumePercent(60));
        ASSERT_TRUE(volume().SetMasterVolumePercent(c.percent));
        EXPECT_EQ(volume().GetMasterVolumePercent(), c.expected);
        EXPECT_EQ(daemon().SinkPercents(), std::vector<int>({c.expected, c.expected}));
    }
    struct ScalarCase {
        float value;
        float expected;
    };
    // The scalar form takes 0..1 and clamps the same way. The reading may differ from the set
    // value by up to 1e-4.
    for (const ScalarCase c : {ScalarCase{1.7f, 1.0f}, ScalarCase{-0.2f, 0.0f}, ScalarCase{0.25f, 0.25f}}) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(volume().SetMasterVolume(0.6f));
        ASSERT_TRUE(volume().SetMasterVolume(c.value));
        const std::optional<float> read = volume().GetMasterVolume();
        ASSERT_TRUE(read.has_value());
        EXPECT_NEAR(*read, c.expected, 1e-4);
    }
}

TEST_F(SystemVolumePulseTest, PercentRoundsHalvesToEven) {
    struct Case {
        float value;
        int percent;
    };
    // These levels are exact on the server's scale, so the readings are exact halves.
    for (const Case c : {Case{0.125f, 12}, Case{0.375f, 38}, Case{0.625f, 62}, Case{0.875f, 88}}) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(volume().SetMasterVolume(c.value));
        // The scalar reads back exactly equal, which the comment above says these levels allow.
        EXPECT_EQ(volume().GetMasterVolume(), c.value);
        // The halves round to even: 12.5 gives 12, 37.5 gives 38, 62.5 gives 62, and 87.5 gives
        // 88.
        EXPECT_EQ(volume().GetMasterVolumePercent(), c.percent);
    }
}

TEST_F(SystemVolumePulseTest, ReadsWhatOthersSetAndCapsBoostAtFull) {
    daemon().Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("nvtest"), QStringLiteral("25%")});
    EXPECT_EQ(volume().GetMasterVolumePercent(), 25);
    // A boost above 100% set from outside reads as 100, and as 1.0 in the scalar form.
    daemon().Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("nvtest"), QStringLiteral("130%")});
    EXPECT_EQ(volume().GetMasterVolumePercent(), 100);
    EXPECT_EQ(volume().GetMasterVolume(), 1.0f);
}

TEST_F(SystemVolumePulseTest, SettingTheLevelKeepsTheBalance) {
    daemon().Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("nvtest"), QStringLiteral("40%"),
                    QStringLiteral("20%")});
    // With channels at 40% and 20%, the reading is the louder channel.
    EXPECT_EQ(volume().GetMasterVolumePercent(), 40);
    ASSERT_TRUE(volume().SetMasterVolumePercent(80));
    // Setting 80 scales both channels, so 40/20 becomes 80/40 and the 2:1 balance stays.
    EXPECT_EQ(daemon().SinkPercents(), std::vector<int>({80, 40}));
}

TEST_F(SystemVolumePulseTest, MuteRoundTrips) {
    ASSERT_TRUE(volume().SetMute(true));
    EXPECT_EQ(volume().GetMute(), true);
    EXPECT_EQ(daemon().SinkMute(), QStringLiteral("Mute: yes"));
    ASSERT_TRUE(volume().SetMute(false));
    EXPECT_EQ(volume().GetMute(), false);
    EXPECT_EQ(daemon().SinkMute(), QStringLiteral("Mute: no"));
    // Mute set from outside through pactl is read back as well.
    daemon().Pactl({QStringLiteral("set-sink-mute"), QStringLiteral("nvtest"), QStringLiteral("1")});
    EXPECT_EQ(volume().GetMute(), true);
    // Muting leaves the level alone.
    EXPECT_EQ(volume().GetMasterVolumePercent(), 60);
}

TEST_F(SystemVolumePulseTest, StepsWalkInFiftiethsAndStopAtTheEnds) {
    ASSERT_TRUE(volume().SetMasterVolumePercent(50));
    ASSERT_TRUE(volume().VolumeUp());
    // One step is a fiftieth, 2%: 50 goes to 52, and two steps down give 48.
    EXPECT_EQ(volume().GetMasterVolumePercent(), 52);
    ASSERT_TRUE(volume().VolumeDown());
    ASSERT_TRUE(volume().VolumeDown());
    EXPECT_EQ(volume().GetMasterVolumePercent(), 48);
    const std::optional<VolumeStepInfo> info = volume().GetVolumeStepInfo();
    ASSERT_TRUE(info.has_value());
    // 48% is 24 fiftieths. The 51 step positions run from 0 to 50.
    EXPECT_EQ(info->step, 24);
    EXPECT_EQ(info->stepCount, 51);

    ASSERT_TRUE(volume().SetMasterVolumePercent(100));
    // At 100% a step up still returns true but the level stays at 100. From 1% a step down gives
    // 0, not a negative level.
    ASSERT_TRUE(volume().VolumeUp());
    EXPECT_EQ(volume().GetMasterVolumePercent(), 100);
    ASSERT_TRUE(volume().SetMasterVolumePercent(1));
    ASSERT_TRUE(volume().VolumeDown());
    EXPECT_EQ(volume().GetMasterVolumePercent(), 0);
}

// Without any sound system the volume control is simply not there: one message for the operator, then
// quiet failures, and never an exception.
TEST(SystemVolumeTest, NothingAvailableIsReportedOnce) {
    test::TempDir folder;
    // The socket path lies in an empty temporary folder, so connecting fails at once and ALSA
    // cannot open its card either.
    SystemVolume volume(PulseOnly(QStringLiteral("unix:") + folder.file(QStringLiteral("missing"))));
    EXPECT_FALSE(volume.IsInitialized());
    EXPECT_EQ(volume.ActiveBackend(), SystemVolume::Backend::None);
    EXPECT_EQ(volume.LastError(), kInitFailed);
    EXPECT_EQ(volume.TakeErrorToReport(), kInitFailed);
    // The init message is handed out once; a second take gives nothing.
    EXPECT_EQ(volume.TakeErrorToReport(), std::nullopt);

    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"GetMasterVolume", [&] { return volume.GetMasterVolume().has_value(); }},
        {"GetMasterVolumePercent", [&] { return volume.GetMasterVolumePercent().has_value(); }},
        {"SetMasterVolume", [&] { return volume.SetMasterVolume(0.5f); }},
        {"SetMasterVolumePercent", [&] { return volume.SetMasterVolumePercent(50); }},
        {"GetMute", [&] { return volume.GetMute().has_value(); }},
        {"SetMute", [&] { return volume.SetMute(true); }},
        {"VolumeUp", [&] { return volume.VolumeUp(); }},
        {"VolumeDown", [&] { return volume.VolumeDown(); }},
        {"GetVolumeStepInfo", [&] { return volume.GetVolumeStepInfo().has_value(); }},
    };
    // Every call fails quietly. It sets LastError to the not-initialized text but arms no new
    // report.
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(call());
        EXPECT_EQ(volume.LastError(), kNotInitialized);
        EXPECT_EQ(volume.TakeErrorToReport(), std::nullopt);
    }

    // A failed Reinitialize puts the init message back in LastError, but this is still the same
    // outage, so nothing new is to be reported.
    EXPECT_FALSE(volume.Reinitialize());
    EXPECT_EQ(volume.LastError(), kInitFailed);
    EXPECT_EQ(volume.TakeErrorToReport(), std::nullopt);
}

TEST(SystemVolumeTest, UntakenFailureWaitsForTheOperator) {
    test::TempDir folder;
    SystemVolume volume(PulseOnly(QStringLiteral("unix:") + folder.file(QStringLiteral("missing"))));
    EXPECT_FALSE(volume.GetMute().has_value());
    // The first failure of the outage is the one to tell, not the latest.
    EXPECT_EQ(volume.TakeErrorToReport(), kInitFailed);
}

TEST(SystemVolumeTest, AServerThatNeverAnswersDoesNotHangTheCaller) {
    test::TempDir folder;
    const QByteArray path = folder.file(QStringLiteral("silent")).toLocal8Bit();
    // A Unix socket that listens but is never accepted, so a client's connect can succeed while no
    // reply ever comes.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed sockaddr_un keeps the last byte of sun_path as the terminator, even if the path
    // is cut off.
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);  // connections queue up but are never served

    SystemVolumeOptions options = PulseOnly(QStringLiteral("unix:") + QString::fromLocal8Bit(path));
    // The limit on how long to wait for the server. The constructor must give up within it and
    // report the init failure.
    options.serverWait = 300ms;
    SystemVolume volume(options);
    EXPECT_FALSE(volume.IsInitialized());
    EXPECT_EQ(volume.TakeErrorToReport(), kInitFailed);
    ::close(listener);
}

TEST(SystemVolumeTest, ServerWithoutOutputThenWithOne) {
    if (!PulseDaemon::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
    test::TempDir folder;
    PulseDaemon daemon(folder.path());
    const QString started = daemon.Start(/*withSink=*/false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();

    SystemVolume volume(PulseOnly(daemon.Address()));
    EXPECT_FALSE(volume.IsInitialized());
    // A server with no sink gets its own message, distinct from the no-server message.
    EXPECT_EQ(volume.TakeErrorToReport(),
              QStringLiteral("The master volume fader cannot set the machine's volume: the sound server has no default output."));

    daemon.Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=nvtest")});
    // After the null sink is loaded, Reinitialize finds a default output and the PulseAudio
    // backend becomes active.
    ASSERT_TRUE(volume.Reinitialize()) << volume.LastError().toStdString();
    EXPECT_EQ(volume.ActiveBackend(), SystemVolume::Backend::PulseAudio);
    ASSERT_TRUE(volume.SetMasterVolumePercent(45));
    EXPECT_EQ(daemon.SinkPercents(), std::vector<int>({45, 45}));
}

TEST(SystemVolumeTest, ServerRestartIsReportedOnceAndThenFollowed) {
    if (!PulseDaemon::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
    test::TempDir folder;
    PulseDaemon daemon(folder.path());
    QString started = daemon.Start();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    SystemVolumeOptions options = PulseOnly(daemon.Address());
    // Zero makes each call after a failure try to reconnect at once, without waiting between
    // attempts.
    options.retryInterval = 0ms;
    SystemVolume volume(options);
    ASSERT_TRUE(volume.SetMasterVolumePercent(30));

    daemon.Stop();
    EXPECT_FALSE(volume.GetMasterVolumePercent().has_value());
    // The first failed call after the server stops reports its own message. The next call below
    // only gives not-initialized, with no second report.
    EXPECT_EQ(volume.TakeErrorToReport(), QStringLiteral("Failed to get master volume level"));
    EXPECT_FALSE(volume.SetMasterVolumePercent(40));
    EXPECT_EQ(volume.LastError(), kNotInitialized);
    EXPECT_EQ(volume.TakeErrorToReport(), std::nullopt);

    started = daemon.Start();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    // Once the daemon is back, the set call reconnects by itself, without any call to
    // Reinitialize.
    ASSERT_TRUE(volume.SetMasterVolumePercent(40)) << volume.LastError().toStdString();
    EXPECT_EQ(daemon.SinkPercents(), std::vector<int>({40, 40}));
    EXPECT_TRUE(volume.LastError().isEmpty());

    // Working again re-arms the report for the next outage.
    daemon.Stop();
    EXPECT_FALSE(volume.GetMute().has_value());
    EXPECT_EQ(volume.TakeErrorToReport(), QStringLiteral("Failed to get mute status"));
}

// With no server to talk to, the ALSA mixer control stands in. ALSA's "pulse" card exposes the
// daemon's default sink as a "Master" control, which lets the test watch the result with pactl.
// The ALSA pulse plugin and the server update each other asynchronously: a value set through one
// is seen through the other shortly after, so cross-checks poll with a generous deadline.
template <typename F>
bool Eventually(F condition) {
    // Polls about every 50 ms for some 5 s, then checks one last time, so a late success still
    // counts.
    for (int i = 0; i < 100; ++i) {
        if (condition()) return true;
        QThread::msleep(50);
    }
    return condition();
}

TEST(SystemVolumeTest, AlsaMasterStandsInWithoutAServer) {
    if (!PulseDaemon::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
    test::TempDir folder;
    PulseDaemon daemon(folder.path());
    const QString started = daemon.Start();
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ScopedEnv env;
    // PULSE_SERVER in the test's own environment lets the ALSA pulse plugin in this process reach
    // the private daemon. options.pulseServer points at a missing socket, so the native path fails
    // and ALSA is chosen.
    env.Set("PULSE_SERVER", daemon.Address().toLocal8Bit());

    SystemVolumeOptions options;
    options.pulseServer = QStringLiteral("unix:") + folder.file(QStringLiteral("missing"));
    options.alsaCard = QStringLiteral("pulse");
    SystemVolume volume(options);
    ASSERT_TRUE(volume.IsInitialized()) << volume.LastError().toStdString();
    EXPECT_EQ(volume.ActiveBackend(), SystemVolume::Backend::Alsa);

    for (int percent : {40, 0, 100}) {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(volume.SetMasterVolumePercent(percent)) << volume.LastError().toStdString();
        EXPECT_TRUE(Eventually([&] {
            return daemon.SinkPercents() == std::vector<int>({percent, percent});
        }));
        EXPECT_TRUE(Eventually([&] { return volume.GetMasterVolumePercent() == percent; }));
    }
    daemon.Pactl({QStringLiteral("set-sink-volume"), QStringLiteral("nvtest"), QStringLiteral("70%")});
    // A level set through the server is also seen through the ALSA control.
    EXPECT_TRUE(Eventually([&] { return volume.GetMasterVolumePercent() == 70; }));

    ASSERT_TRUE(volume.SetMute(true));
    EXPECT_TRUE(Eventually([&] { return daemon.SinkMute() == QStringLiteral("Mute: yes"); }));
    EXPECT_TRUE(Eventually([&] { return volume.GetMute() == true; }));
    ASSERT_TRUE(volume.SetMute(false));
    EXPECT_TRUE(Eventually([&] { return daemon.SinkMute() == QStringLiteral("Mute: no"); }));
    EXPECT_TRUE(Eventually([&] { return volume.GetMute() == false; }));
}

}  // namespace
}  // namespace nv
