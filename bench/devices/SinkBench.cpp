/*
 * Helpers for the sound card benchmarks: spawning tools in process groups of their own and ending
 * those groups, a scratch folder, a parec recording of the sink's monitor, a pacat peer fed a tone
 * in real time, compile loops as load, and engine setup. MonitorRecording's reader thread appends
 * left-channel samples and (end index, arrival time) pairs under mutex_. Its queries scan the same
 * vectors under that mutex and report times per arrived block, not per sample. PacatPeer's feeder
 * thread keeps a short lead of audio in pacat's stdin pipe; Go sets how many tone frames the
 * feeder writes next.
 */
#include "SinkBench.h"

#include "BenchGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "PulseTestServer.h"
#include "audio/engine/Engine.h"

extern char** environ;

namespace bench {

namespace {
constexpr int kRate = 44100;
// 44100 / 200 = 220 samples.
constexpr std::size_t kWindow = kRate / 200;  // 5 ms

pid_t SpawnWith(const std::vector<std::string>& args, int out, bool ownSession = false) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that a shell loop and the compiler it runs end together.
    if (ownSession) {
        // A session of its own is also a process group of its own.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    } else {
        // Process group 0 makes the child's group id equal to its pid, which EndGroup relies on
        // when it signals -pid.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t pid = -1;
    // Returns -1 when the program cannot be spawned.
    if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void EndGroup(pid_t pid, int sig) {
    if (pid <= 0) return;
    // Signals the whole group, such as a shell and the compiler it is running.
    kill(-pid, sig);
    // Gives the group up to 100 × 20 ms = 2 s to exit after sig, then uses SIGKILL and a blocking
    // wait.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
}  // namespace

Scratch::Scratch() {
    path_ =
        (std::filesystem::temp_directory_path() / ("nv-bench-devices-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(path_);
}

Scratch::~Scratch() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

pid_t Launch(const std::vector<std::string>& args) {
    return SpawnWith(args, -1);
}

MonitorRecording::MonitorRecording() {
    int p[2];
    // On failure pid_ stays -1, so Started() reports false and no reader thread runs.
    if (pipe(p) != 0) return;
    pid_ = SpawnWith({"parec", "-d", std::string(audio::test::PulseTestServer::kSink) + ".monitor", "--raw",
                      "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=10"},
                     p[1]);
    // Without the parent's write end, read() returns 0 once parec exits, which ends Read.
    close(p[1]);
    fd_ = p[0];
    reader_ = std::thread([this] { Read(); });
}

MonitorRecording::~MonitorRecording() {
    Stop();
}

void MonitorRecording::Stop() {
    // parec must end before the join: the reader only returns when read() sees end of file.
    if (pid_ > 0) EndGroup(pid_, SIGINT);
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void MonitorRecording::Read() {
    std::vector<std::int16_t> buf(4096);
    std::size_t carry = 0;  // bytes of a partial frame
    // The spare 4 bytes hold a partial frame carried from the last read (at most 3 bytes) ahead of
    // a full 8192-byte read.
    std::vector<char> bytes(8192 + 4);
    for (;;) {
        const ssize_t n = read(fd_, bytes.data() + carry, 8192);
        if (n <= 0) return;
        const auto now = Clock::now();
        const std::size_t have = carry + static_cast<std::size_t>(n);
        // One frame is 4 bytes (two s16le channels); only the first 2 bytes, the left sample, are
        // kept.
        const std::size_t frames = have / 4;
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t f = 0; f < frames; ++f) {
            std::int16_t l;
            std::memcpy(&l, bytes.data() + f * 4, 2);
            left_.push_back(l);
        }
        // Every sample in this read is stamped with the time the read returned.
        arrivals_.emplace_back(left_.size(), now);
        carry = have - frames * 4;
        // Moves the leftover partial frame to the front of the buffer. For example, with have =
        // 8195, 2048 frames are taken and 3 bytes are carried.
        std::memmove(bytes.data(), bytes.data() + frames * 4, carry);
    }
}

Clock::time_point MonitorRecording::FirstSoundAfter(Clock::time_point after, double level) {
    std::lock_guard<std::mutex> lock(mutex_);
    // level is a fraction of full scale: 0.05 gives a threshold of 1638.
    const int threshold = static_cast<int>(level * 32768);
    std::size_t begin = 0;
    for (const auto& [end, when] : arrivals_) {
        // Only blocks that arrived after `after` are searched. A hit reports its block's arrival
        // time.
        if (when > after)
            for (std::size_t i = begin; i < end; ++i)
                if (std::abs(left_[i]) > threshold) return when;
        begin = end;
    }
    return {};
}

Clock::time_point MonitorRecording::FirstSilenceAfter(Clock::time_point after, double level, int windowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int threshold = static_cast<int>(level * 32768);
    // Integer division gives 44 samples per ms, so the default 5 ms is 220 samples.
    const std::size_t window = static_cast<std::size_t>(kRate / 1000 * windowMs);
    std::size_t begin = 0;
    std::size_t quiet = 0;
    for (const auto& [end, when] : arrivals_) {
        for (std::size_t i = begin; i < end; ++i) {
            // Counts consecutive quiet samples and keeps the count across blocks.
            quiet = std::abs(left_[i]) > threshold ? 0 : quiet + 1;
            if (when > after && quiet >= window) return when;
        }
        // Resetting after a block that arrived by `after` means a qualifying run must start in a
        // later block.
        if (when <= after) quiet = 0;
        begin = end;
    }
    return {};
}

Clock::time_point MonitorRecording::FirstBelowAfter(Clock::time_point after, double level) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int threshold = static_cast<int>(level * 32768);
    constexpr std::size_t kMs = kRate / 1000;
    std::size_t begin = 0;
    for (const auto& [end, when] : arrivals_) {
        if (when > after) {
            // Whole windows that end in this block.
            for (std::size_t w = (begin / kMs) * kMs; w + kMs <= end; w += kMs) {
                if (w + kMs <= begin) continue;
                int peak = 0;
                for (std::size_t i = w; i < w + kMs; ++i)
                    peak = std::max(peak, std::abs(static_cast<int>(left_[i])));
                if (peak < threshold) return when;
            }
        }
        begin = end;
    }
    return {};
}

int MonitorRecording::GapWindows(double level) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int threshold = static_cast<int>(level * 32768);
    std::vector<bool> sound;
    // Only whole 220-sample windows count; a shorter tail is ignored.
    for (std::size_t i = 0; i + kWindow <= left_.size(); i += kWindow) {
        bool any = false;
        for (std::size_t k = i; k < i + kWindow && !any; ++k)
            any = std::abs(left_[k]) > threshold;
        sound.push_back(any);
    }
    const auto first = std::find(sound.begin(), sound.end(), true);
    const auto last = std::find(sound.rbegin(), sound.rend(), true);
    if (first == sound.end()) return -1;
    // Counts quiet windows from the first loud window up to and including the last one. Returns -1
    // when no window has sound.
    return static_cast<int>(std::count(first, last.base(), false));
}

double MonitorRecording::SoundSeconds(double level) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int threshold = static_cast<int>(level * 32768);
    std::size_t first = left_.size(), last = 0;
    for (std::size_t i = 0; i < left_.size(); ++i) {
        if (std::abs(left_[i]) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    // With no loud sample, first stays at size() and exceeds last, which gives 0. A single loud
    // sample also gives 0.
    return first <= last ? static_cast<double>(last - first) / kRate : 0;
}

PacatPeer::PacatPeer(int latencyMs) {
    int p[2];
    if (pipe(p) != 0) return;
    std::vector<char*> argv;
    const std::vector<std::string> args = {
        "pacat", "--playback", "-d", audio::test::PulseTestServer::kSink, "--raw", "--format=s16le",
        "--rate=44100", "--channels=2", "--latency-msec=" + std::to_string(latencyMs)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // pacat reads p[0] as its stdin. Closing p[1] in the child leaves the parent as the only
    // writer, so closing fd_ gives pacat end of file.
    posix_spawn_file_actions_adddup2(&actions, p[0], 0);
    posix_spawn_file_actions_addclose(&actions, p[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "pacat", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(p[0]);
    fd_ = p[1];
    // The feeder only starts when pacat did.
    if (pid_ > 0) feeder_ = std::thread([this] { Feed(); });
}

PacatPeer::~PacatPeer() {
    // The feeder checks quit_ on each pass, so join returns after its current write or 300 µs
    // sleep.
    quit_ = true;
    if (feeder_.joinable()) feeder_.join();
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

Clock::time_point PacatPeer::Go(int ms) {
    const auto t0 = Clock::now();
    // Frames of tone still to write; 500 ms gives 22050 frames.
    toneLeft_ = static_cast<long>(kRate) * ms / 1000;
    return t0;
}

void PacatPeer::Feed() {
    // Keep about 2 ms in the pipe: pacat takes from it as its stream asks, so it never starves, and
    // nothing waits in the pipe beyond that (no backlog from before its stream was up).
    constexpr int kFrameBytes = 4;
    // 44100 / 500 = 88 frames × 4 bytes = 352 bytes, about 2 ms.
    constexpr int kLeadBytes = kRate / 500 * kFrameBytes;
    // 44 frames, 1 ms per write.
    constexpr long kChunk = kRate / 1000;
    long phase = 0;
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(kChunk) * 2);
    while (!quit_) {
        int queued = 0;
        // A failed query counts as an empty pipe, so the feeder writes rather than waits.
        if (ioctl(fd_, FIONREAD, &queued) != 0) queued = 0;
        if (queued >= kLeadBytes) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            continue;
        }
        // Frames left after the tone runs out in mid-chunk stay silent.
        std::fill(chunk.begin(), chunk.end(), 0);
        for (long i = 0; i < kChunk; ++i) {
            if (toneLeft_.load() <= 0) break;
            // Half of full scale at 1 kHz; the same value goes to both channels.
            const auto v = static_cast<std::int16_t>(16384 * std::sin(2 * M_PI * 1000.0 * phase++ / kRate));
            chunk[static_cast<std::size_t>(i) * 2] = chunk[static_cast<std::size_t>(i) * 2 + 1] = v;
            toneLeft_.fetch_sub(1);
        }
        // Each tone starts again from phase 0.
        if (toneLeft_.load() <= 0) phase = 0;
        // A failed write, for example once pacat is gone, ends the feeder.
        if (write(fd_, chunk.data(), chunk.size() * sizeof(std::int16_t)) < 0) return;
    }
}

CompileLoad::CompileLoad(int seconds, bool ownSession) {
    const std::string src = NV_SOURCE_DIR;
    for (const char* file : {"Channel.cpp", "ChunkCache.cpp"}) {
        // A shell loop that compiles one engine file again and again until `seconds` have passed
        // by the wall clock; two loops run, one per file.
        const std::string loop = "end=$(( $(date +%s) + " + std::to_string(seconds) +
                                 " )); while [ $(date +%s) -lt $end ]; do g++ -std=c++20 -O2 -I'" + src +
                                 "/src' -c '" + src + "/src/audio/engine/" + file + "' -o /dev/null; done";
        pids_.push_back(SpawnWith({"sh", "-c", loop}, -1, ownSession));
    }
}

CompileLoad::~CompileLoad() {
    for (pid_t p : pids_)
        EndGroup(p, SIGTERM);
}

bool MakeTone(const std::string& path, double hz, double seconds, double amplitude) {
    const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + path + "' synth " + std::to_string(seconds) +
                            " sine " + std::to_string(hz) + " vol " + std::to_string(amplitude) +
                            " 2>/dev/null";
    // True only when sox exits with status 0; its stderr is discarded.
    return std::system(cmd.c_str()) == 0;
}

bool HaveTools(const char* bench) {
    for (const char* tool : {"pulseaudio", "parec", "paplay", "sox", "g++"}) {
        if (!audio::test::OnPath(tool)) {
            // CannotRun does not return, so the return below is reached only when every tool is on
            // the PATH.
            nv::bench::CannotRun(bench, std::string(tool) + ": not installed");
        }
    }
    return true;
}

int StartEngineOnPulse(audio::DWORD bufferMs) {
    audio::EngineOptions o;
    o.realDevices = true;
    // The reset and the two settings come before Init.
    audio::ResetEngine(o);
    audio::SetConfig(audio::CONFIG_BUFFER, bufferMs);
    audio::SetConfig(audio::CONFIG_UPDATETHREADS, 4);
    const int d = audio::test::PulseDeviceNumber();
    // Returns -1 when the test server exposes no device or Init fails.
    if (d < 0 || !audio::Init(d, 44100, audio::DEVICE_LATENCY)) return -1;
    return d;
}

audio::HSTREAM MakeCue(const std::string& file) {
    using namespace audio;
    const HSTREAM s = StreamCreateFile(0, file.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    // FX_FREESOURCE frees the decode stream along with the tempo stream; the mixer's
    // STREAM_AUTOFREE flags tie the rest to playback.
    const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    const HSTREAM m = Mixer_StreamCreate(44100, 2, MIXER_END | STREAM_AUTOFREE);
    Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX | STREAM_AUTOFREE | MIXER_CHAN_NORAMPIN);
    ChannelUpdate(t, 0);
    return m;
}

}  // namespace bench
