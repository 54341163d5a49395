/*
 * Helpers for tests that drive a private PulseAudio server: they look programs up on PATH, start
 * children with their output sent to a log, stop children by pid, run shell commands and pull
 * numbers out of sox output. PulseTestServer's constructor saves HOME, PULSE_RUNTIME_PATH,
 * XDG_RUNTIME_DIR and PULSE_SERVER and points them into the test's folder. Start then spawns
 * pulseaudio with its socket and null sink there and waits for the socket to appear. Record starts
 * parec on that sink's monitor. The destructor stops the server and puts the saved environment
 * back, so calls run in the order constructor, Start, Record, destructor.
 */
#include "PulseTestServer.h"

#include "audio/engine/Audio.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

// Passed to posix_spawnp so that children see this process's environment, including the
// PULSE_SERVER and runtime paths the constructor set.
extern char** environ;

namespace audio::test {

// Devices are numbered from 1 and GetDeviceInfo fails past the last one, so the loop returns the
// first device whose driver is PulseAudio or PipeWire, or -1.
int PulseDeviceNumber() {
    DeviceInfo info;
    for (DWORD d = 1; GetDeviceInfo(d, &info); ++d) {
        const std::string driver = info.driver ? info.driver : "";
        if (driver == "PulseAudio" || driver == "PipeWire") return static_cast<int>(d);
    }
    return -1;
}

// Splits PATH on ':' and checks each directory for an executable file with this name; empty
// entries are skipped, and an unset PATH gives false.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "";
    std::size_t start = 0;
    // Using <= lets a trailing empty entry after a final ':' be examined, and the npos check ends
    // the loop after the last entry.
    while (start <= p.size()) {
        const std::size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// The argv pointers point into `args`, which stays alive until posix_spawnp has copied them.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, fd 1 is opened on the log in append mode, and then fd 2 is duplicated from it,
    // so stdout and stderr share the log.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0]; any nonzero result is reported as -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A pid of zero or less is ignored, so a process that never started can be passed here safely.
void StopProcess(pid_t pid, int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    // 100 polls 20 ms apart give the process about 2 s to exit; after that SIGKILL and a blocking
    // waitpid reap it.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Only the command's stdout is captured, so callers append 2>&1 when they want stderr too; if
// popen fails the result is empty.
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

// `key` is used as a regex, so callers escape characters such as parentheses. For "Maximum
// amplitude:     0.500000" the first match gives 0.5.
double StatValue(const std::string& stat, const std::string& key) {
    std::smatch m;
    if (std::regex_search(stat, m, std::regex(key + R"(:\s+(-?[0-9.]+))"))) return std::stod(m[1].str());
    return -1;
}

std::string ToneStat(const std::string& wav) {
    // remix 1 keeps the first channel, and silence trims the quiet start; the audio is then
    // reversed and trimmed again, which cuts the quiet end. sox prints stat on stderr, so 2>&1
    // sends it to the captured output.
    return RunCommand("sox '" + wav + "' -n remix 1 silence 1 0.005 2% reverse silence 1 0.005 2% stat 2>&1");
}

PulseTestServer::PulseTestServer(const std::string& folder)
    : root_((std::filesystem::path(folder) / "pulse").string()), socket_(root_ + "/native") {
    std::filesystem::create_directories(root_ + "/run");
    // Each value is saved, and a variable that was unset is saved as nullopt, so the destructor
    // can unset it rather than set it to empty.
    for (const char* k : {"HOME", "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR", "PULSE_SERVER"}) {
        const char* v = std::getenv(k);
        savedEnv_.emplace_back(k, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("HOME", root_.c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (root_ + "/run").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
}

PulseTestServer::~PulseTestServer() {
    // The server is stopped before the environment is restored.
    Kill(SIGTERM);
    for (const auto& [k, v] : savedEnv_) {
        if (v)
            setenv(k.c_str(), v->c_str(), 1);
        else
            unsetenv(k.c_str());
    }
}

bool PulseTestServer::Start() {
    // A stale socket from an earlier run is removed, so the wait below only ends once this server
    // has created its own.
    std::filesystem::remove(socket_);
    pid_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=no",
                  "--disallow-exit", "--use-pid-file=no", "--log-target=stderr", "-L",
                  "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1", "-L",
                  std::string("module-null-sink sink_name=") + kSink + " rate=44100 channels=2"},
                 root_ + "/pulseaudio.log");
    if (pid_ <= 0) return false;
    // 250 waits of 20 ms each allow the server up to 5 s to come up.
    for (int i = 0; i < 250 && !std::filesystem::exists(socket_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::filesystem::exists(socket_);
}

void PulseTestServer::Kill(int sig) {
    StopProcess(pid_, sig);
    // Resetting pid_ makes a later Kill, or the destructor, a no-op, because StopProcess ignores
    // -1.
    pid_ = -1;
}

// Records the monitor of kSink as 44.1 kHz stereo 16-bit WAV, which matches the rate and channel
// count the null sink was loaded with.
pid_t PulseTestServer::Record(const std::string& wav) const {
    // A short fragment: by default parec hands over what it recorded only every two seconds or so.
    return Spawn({"parec", "-d", std::string(kSink) + ".monitor", "--file-format=wav", "--rate=44100",
                  "--channels=2", "--format=s16le", "--latency-msec=20", wav},
                 root_ + "/parec.log");
}

}  // namespace audio::test
