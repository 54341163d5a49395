// End to end: a tone played through PortAudio into a PulseAudio null sink that this test starts, recorded
// from the sink's monitor with parec and measured with sox.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "AudioTestSupport.h"

extern char** environ;

namespace audio::test {
namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "";
    std::size_t start = 0;
    while (start <= p.size()) {
        const std::size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void StopProcess(pid_t pid, int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof(buf), p))
            out += buf;
        pclose(p);
    }
    return out;
}

double StatValue(const std::string& stat, const std::string& key) {
    std::smatch m;
    if (std::regex_search(stat, m, std::regex(key + R"(:\s+(-?[0-9.]+))"))) return std::stod(m[1].str());
    return -1;
}

TEST(PulseEndToEndTest, ToneReachesTheNullSinkThroughPortAudio) {
    for (const char* tool : {"pulseaudio", "parec", "sox"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    TempFolder dir;
    // This process talks to the test's own server only; the caller's settings come back afterwards.
    struct EnvRestore {
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        EnvRestore() {
            for (const char* k : {"HOME", "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR", "PULSE_SERVER"}) {
                const char* v = std::getenv(k);
                saved.emplace_back(k, v ? std::optional<std::string>(v) : std::nullopt);
            }
        }
        ~EnvRestore() {
            for (const auto& [k, v] : saved) {
                if (v)
                    setenv(k.c_str(), v->c_str(), 1);
                else
                    unsetenv(k.c_str());
            }
        }
    } restoreEnv;
    const std::string root = dir.File("");
    std::filesystem::create_directories(root + "run");
    const std::string socket = root + "native";
    setenv("HOME", root.c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (root + "run").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "run").c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    const pid_t server = Spawn(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=no", "--disallow-exit",
         "--log-target=stderr", "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
         "-L", "module-null-sink sink_name=nvsink rate=44100 channels=2"},
        root + "pulseaudio.log");
    ASSERT_GT(server, 0);
    struct Stopper {
        pid_t pid;
        ~Stopper() { StopProcess(pid, SIGTERM); }
    } stopServer{server};
    for (int i = 0; i < 250 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(socket)) << "pulseaudio did not start";

    EngineOptions o;
    o.realDevices = true;
    ResetEngine(o);
    int device = -1;
    DeviceInfo info;
    for (DWORD d = 1; GetDeviceInfo(d, &info); ++d) {
        const std::string name = info.name;
        if (name == "pulse" || (device < 0 && name == "default")) device = static_cast<int>(d);
    }
    ASSERT_GT(device, 0) << "PortAudio lists no pulse device";
    ASSERT_TRUE(Init(device, 44100, DEVICE_LATENCY)) << ErrorGetCode();

    const std::string tone = dir.File("tone.wav");
    WriteWav(tone, Sine(1000, 1.0, 44100, 2, 0.5), 2, 44100);
    const std::string recording = dir.File("recorded.wav");
    const pid_t recorder = Spawn({"parec", "-d", "nvsink.monitor", "--file-format=wav", "--rate=44100",
                                  "--channels=2", "--format=s16le", recording},
                                 root + "parec.log");
    ASSERT_GT(recorder, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const HSTREAM s = StreamCreateFile(0, tone.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    Info di;
    ASSERT_TRUE(GetInfo(&di));
    const HSTREAM m = Mixer_StreamCreate(44100, di.speakers, MIXER_END | STREAM_AUTOFREE);
    ASSERT_TRUE(Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX | STREAM_AUTOFREE | MIXER_CHAN_NORAMPIN));
    std::atomic<bool> ended{false};
    Mixer_ChannelSetSync(
        t, SYNC_END, 0, [](HSYNC, DWORD, DWORD, void* u) { *static_cast<std::atomic<bool>*>(u) = true; },
        &ended);
    ChannelUpdate(t, 0);
    ASSERT_TRUE(ChannelPlay(m, 1)) << ErrorGetCode();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    StopProcess(recorder, SIGINT);
    ShutdownEngine();

    // The tone without the silence around it: its level, its pitch and how long it sounded.
    const std::string stat = RunCommand(
        "sox '" + recording + "' -n remix 1 silence 1 0.005 2% reverse silence 1 0.005 2% stat 2>&1");
    EXPECT_NEAR(StatValue(stat, "Maximum amplitude"), 0.5, 0.05) << stat;
    EXPECT_NEAR(StatValue(stat, "Rough   frequency"), 1000, 50) << stat;
    EXPECT_NEAR(StatValue(stat, "Length \\(seconds\\)"), 1.0, 0.05) << stat;
}

}  // namespace
}  // namespace audio::test
