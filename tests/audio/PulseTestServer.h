#pragma once
// A PulseAudio server of the test's own (its socket and one null sink in the test's folder), this
// process pointed at it through the environment, and the programs that record and measure what reaches
// its sink (parec, sox). The caller's environment comes back in the destructor; every process started
// here is ended by its pid.
//
// Threads: the test's thread.
#include <sys/types.h>

#include <optional>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace audio::test {

bool OnPath(const std::string& program);
// The engine's device that plays into the PulseAudio server this process points at (the server's own
// back end, its default sink), or -1.
int PulseDeviceNumber();
// Starts a program with stdout and stderr into `log`; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log);
// Sends `sig` and waits up to 2 s before SIGKILL.
void StopProcess(pid_t pid, int sig);
std::string RunCommand(const std::string& command);
// The number after "key:" in sox's stat output, -1 when missing.
double StatValue(const std::string& stat, const std::string& key);
// sox stat of a recording with the silence at both ends cut off.
std::string ToneStat(const std::string& wav);

class PulseTestServer {
  public:
    static constexpr const char* kSink = "nvsink";
    // Points this process at a server in `folder` (not started yet).
    explicit PulseTestServer(const std::string& folder);
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    // Starts the server and waits (up to 5 s) for its socket; false when it did not come up.
    bool Start();
    // Ends the server with `sig` (SIGKILL: as a crash) and waits for it to go.
    void Kill(int sig);
    pid_t Pid() const { return pid_; }
    // Starts parec on the sink's monitor into `wav`; Stop with StopProcess(pid, SIGINT).
    pid_t Record(const std::string& wav) const;

  private:
    std::string root_;
    std::string socket_;
    pid_t pid_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

}  // namespace audio::test
