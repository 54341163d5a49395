// Measures the audio engine and prints one line per figure:
//   go-latency, full-chain-cues-per-core (beside ffmpeg-chains-per-core), memory per playing cue and
//   what is left after the cues were freed.
// Test material is made on the spot with the ffmpeg program (a compressed stereo file).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchGuard.h"
#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"
#include "audio/engine/SourceStream.h"

using namespace audio;
using Clock = std::chrono::steady_clock;

namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The second number in /proc/self/statm is the resident size in pages, so it is multiplied by the
// page size to give bytes. If the file cannot be read, both values stay 0 and the result is 0.
long ResidentBytes() {
    std::ifstream f("/proc/self/statm");
    long size = 0, resident = 0;
    f >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Runs a command and returns the CPU seconds it used (user + system), or -1.
double ChildCpuSeconds(const std::string& command) {
    // The child hands the whole command to the shell, so quotes and pipes in it work. If execl
    // returns, the child exits with 127, and the parent reports that as a failure.
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    // Any wait error, death by a signal or non-zero exit status gives -1. Otherwise the CPU time
    // is the user plus system time of this child alone, as reported by wait4's rusage.
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

std::string TempDir() {
    // The name includes the pid, so concurrent runs get separate directories. create_directories
    // does nothing if the directory already exists.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("nv-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    return dir;
}

// file -> tempo -> 5 equaliser bands -> reverb -> 8-output matrix -> mixer, played.
HSTREAM MakeFullChain(const std::string& file) {
    // Both streams are decode-only, so nothing is pulled until the mixer plays. FX_FREESOURCE ties
    // the file stream's lifetime to the tempo stream.
    const HSTREAM s = StreamCreateFile(0, file.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    if (!s || !t) return 0;
    // The ffmpeg graph in Capacity mirrors this setting with atempo=1.05.
    ChannelSetAttribute(t, ATTRIB_TEMPO, 5.0f);
    // The ffmpeg graph uses the same five centre frequencies, each with a gain of 3.
    const float centres[5] = {80, 250, 1000, 4000, 8000};
    for (float c : centres) {
        const HFX fx = ChannelSetFX(t, FX_PARAMEQ, 1);
        ParamEqParams p{c, 12.0f, 3.0f};
        FXSetParameters(fx, &p);
    }
    const HFX rv = ChannelSetFX(t, FX_REVERB, 1);
    ReverbParams r{0.0f, -12.0f, 1500.0f, 0.1f};
    FXSetParameters(rv, &r);
    const HSTREAM m = Mixer_StreamCreate(44100, 8, MIXER_END | STREAM_AUTOFREE);
    Mixer_StreamAddChannel(m, t,
                           MIXER_CHAN_MATRIX | MIXER_CHAN_NORAMPIN | STREAM_AUTOFREE | MIXER_CHAN_BUFFER);
    float matrix[16] = {};
    // The matrix has 8 output rows and 2 input columns. Even outputs take the left input and odd
    // outputs the right. For example, o=0 gives index 0, o=1 gives index 3 and o=2 gives index 4,
    // which matches the pan=7.1 mapping in the ffmpeg graph.
    for (int o = 0; o < 8; ++o)
        matrix[o * 2 + (o % 2)] = 1.0f;
    Mixer_ChannelSetMatrix(t, matrix, 8, 2);
    ChannelPlay(m, 1);
    return m;
}

void Capacity(const std::string& file, double fileSeconds) {
    EngineOptions o;
    o.offline = true;
    o.offlineDevices = {{"Offline 7.1", 8}};
    ResetEngine(o);
    Init(1, 44100, 0);
    const int cues = 32;
    for (int i = 0; i < cues; ++i)
        MakeFullChain(file);
    std::vector<float> out(256 * 8);
    for (int i = 0; i < 86; ++i)
        OfflineAdvance(1, 256, out.data());  // warm up
    // The cap is 10 s, while keeping a margin before the file's end. For 20 s, blocks =
    // 10·44100/256 = 1722, and audioSeconds = 1722·256/44100 ≈ 9.996.
    const double seconds = std::min(10.0, fileSeconds - 1.5);
    const int blocks = static_cast<int>(seconds * 44100 / 256);
    const double cpu0 = ThreadCpuSeconds(), proc0 = ProcessCpuSeconds();
    for (int i = 0; i < blocks; ++i)
        OfflineAdvance(1, 256, out.data());
    // Thread time counts only the rendering done on this thread. Process time also includes every
    // other thread's work meanwhile, which gives the "with-decoding" figure.
    const double mixCpu = ThreadCpuSeconds() - cpu0;
    const double allCpu = ProcessCpuSeconds() - proc0;
    const double audioSeconds = blocks * 256 / 44100.0;
    ShutdownEngine();

    // This is how many cues one core keeps up with in real time. For example, 32 cues × 10 s / 0.5
    // s of CPU = 640.
    const double perCoreMix = cues * audioSeconds / mixCpu;
    const double perCoreAll = cues * audioSeconds / allCpu;
    const std::string graph =
        "atempo=1.05,equalizer=f=80:t=o:w=1:g=3,equalizer=f=250:t=o:w=1:g=3,equalizer=f=1000:t=o:w=1:g=3,"
        "equalizer=f=4000:t=o:w=1:g=3,equalizer=f=8000:t=o:w=1:g=3,aecho=0.8:0.6:37|53|71|89:0.5|0.4|0.3|0.2,"
        "pan=7.1|c0=c0|c1=c1|c2=c0|c3=c1|c4=c0|c5=c1|c6=c0|c7=c1";
    // ffmpeg runs one equivalent chain over the whole file. fileSeconds divided by its CPU time
    // gives chains per core, and -1 is printed if it failed.
    const double ffCpu =
        ChildCpuSeconds("ffmpeg -nostdin -v error -i '" + file + "' -af '" + graph + "' -f null -");
    std::printf("full-chain-cues-per-core: %.0f | ffmpeg-chains-per-core: %.0f\n", perCoreMix,
                ffCpu > 0 ? fileSeconds / ffCpu : -1.0);
    std::printf("full-chain-cues-per-core-with-decoding: %.0f | ffmpeg-chains-per-core: %.0f\n", perCoreAll,
                ffCpu > 0 ? fileSeconds / ffCpu : -1.0);
}

// Resident memory of 16 full chains on the offline engine while they play (after 18 s of audio, when
// whatever a stream keeps behind its play head has long filled up), everything counted: decoded
// audio, decoders, tempo, effects, mixers. Then the chains are freed: what is left 1 s later.
void Memory(const std::string& file, double fileSeconds) {
    EngineOptions o;
    o.offline = true;
    o.offlineDevices = {{"Offline 7.1", 8}};
    ResetEngine(o);
    Init(1, 44100, 0);
    std::vector<float> out(4096 * 8);
    {
        // The libraries' one-time allocations are nobody's cue.
        const HSTREAM first = MakeFullChain(file);
        // Creating, rendering and freeing one chain, then handling events, makes one-time
        // allocations happen before the baseline is read.
        OfflineAdvance(1, 4096, out.data());
        StreamFree(first);
        ProcessEvents();
    }
    const DecoderPool& pool = CurrentEngine().Pool();
    // This polls until the pool's trim count moves past `before` or 2 s pass, then lets 20 ms more
    // go by. Resident size is read only after a trim, or after that timeout.
    auto waitForTrim = [&pool](int before) {
        const auto until = Clock::now() + std::chrono::seconds(2);
        while (pool.Trims() == before && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    waitForTrim(pool.Trims());
    const long before = ResidentBytes();
    const int cues = 16;
    std::vector<HSTREAM> mixers;
    for (int i = 0; i < cues; ++i)
        mixers.push_back(MakeFullChain(file));
    // For a 20 s file, min(18, 19)·44100/4096 gives 193 blocks, about 17.9 s of audio.
    const int blocks = static_cast<int>(std::min(18.0, fileSeconds - 1.0) * 44100 / 4096);
    long peak = 0;
    for (int i = 0; i < blocks; ++i) {
        OfflineAdvance(1, 4096, out.data());
        // Resident size is sampled every 20 blocks (about 1.86 s of audio) and once more after the
        // loop, so the peak covers the end.
        if (i % 20 == 0) peak = std::max(peak, ResidentBytes());
    }
    peak = std::max(peak, ResidentBytes());
    std::size_t cacheBytes = 0;
    // This counts only file streams (CTYPE_FILE) while they are still alive. The sum is the
    // decoded audio their caches hold.
    for (DWORD h : CurrentEngine().Handles().All())
        if (auto* s = CurrentEngine().Handles().FindAs<Channel>(h, Kind::Stream); s && s->ctype == CTYPE_FILE)
            cacheBytes += static_cast<SourceStream*>(s)->Cache()->BytesHeld();
    // The trim count is taken before freeing, so waitForTrim waits for a trim that follows the
    // frees.
    const int trims = pool.Trims();
    for (HSTREAM m : mixers)
        StreamFree(m);
    ProcessEvents();
    waitForTrim(trims);
    const auto freed = Clock::now();
    while (Clock::now() - freed < std::chrono::milliseconds(1000))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const long left = ResidentBytes();
    ShutdownEngine();
    std::printf("memory-per-playing-cue: %.2f MiB | limit: 4.00 MiB\n",
                (static_cast<double>(peak) - before) / cues / 1048576.0);
    std::printf("of-which-decoded-audio-per-cue: %.2f MiB | memory-per-playing-cue: %.2f MiB\n",
                cacheBytes / static_cast<double>(cues) / 1048576.0,
                (static_cast<double>(peak) - before) / cues / 1048576.0);
    std::printf("memory-left-1s-after-16-freed: %.2f MiB | taken by the 16: %.2f MiB\n",
                (static_cast<double>(left) - before) / 1048576.0,
                (static_cast<double>(peak) - before) / 1048576.0);
}

std::atomic<long long> gFirstSound{0};
// This runs on the mixer's output for each block. The length is in bytes, so length/4 gives the
// number of floats. Once a stamp is set, later blocks return at once until GoLatency resets it to
// 0.
void StampFirstSound(HDSP, DWORD, void* buffer, DWORD length, void*) {
    if (gFirstSound.load(std::memory_order_relaxed)) return;
    const float* f = static_cast<const float*>(buffer);
    for (DWORD i = 0; i < length / 4; ++i) {
        if (f[i] != 0.0f) {
            gFirstSound.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
            return;
        }
    }
}

void GoLatency(const std::string& wav) {
    EngineOptions o;
    o.realDevices = false;
    ResetEngine(o);
    SetConfig(CONFIG_UPDATEPERIOD, 6);  // 264 frames at 44.1 kHz, close to the 256-frame target period
    Init(0, 44100, 0);
    std::vector<double> ms;
    for (int i = 0; i < 40; ++i) {
        const HSTREAM s = StreamCreateFile(0, wav.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT);
        const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
        const HSTREAM m = Mixer_StreamCreate(44100, 2, MIXER_END | STREAM_AUTOFREE);
        Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX | STREAM_AUTOFREE);
        ChannelSetDSP(m, StampFirstSound, nullptr, 0);
        ChannelUpdate(t, 0);
        // The sleep varies from 7 to 11 ms across iterations, so the play call falls at a
        // different point of the device period each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(7 + i % 5));  // land anywhere in a period
        // The reset happens just before t0, so only the block that follows this play can set the
        // stamp.
        gFirstSound = 0;
        const auto t0 = Clock::now();
        ChannelSetPosition(t, 0, POS_BYTE);
        ChannelPlay(m, 1);
        // Polling every 50 µs has no timeout. It ends only when a non-silent block has passed
        // through the DSP.
        while (!gFirstSound.load())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        // Both values are tick counts of the same steady clock, so their difference is the time
        // from t0 to the first non-silent block.
        ms.push_back((gFirstSound.load() - t0.time_since_epoch().count()) / 1e6);
        ChannelStop(m);
        ProcessEvents();
    }
    Info info;
    GetInfo(&info);
    // The backend's period frames are converted to ms. For example, 264 frames gives
    // 1000·264/44100 ≈ 5.99 ms.
    const double period = 1000.0 * CurrentEngine().GetDevice(0)->GetBackend()->PeriodFrames() / 44100;
    ShutdownEngine();
    std::sort(ms.begin(), ms.end());
    // With 40 sorted samples, index 20 is the median and the last element is the worst case.
    std::printf("go-latency: %.1f ms | device period: %.1f ms\n", ms[ms.size() / 2], period);
    std::printf("go-latency-worst: %.1f ms | device period + 1 ms: %.1f ms\n", ms.back(), period + 1);
}

}  // namespace

int main() {
    nv::bench::BenchGuard guard("engine", std::chrono::minutes(10));
    const std::string dir = TempDir();
    const std::string mp3 = dir + "/cue.mp3";
    const std::string wav = dir + "/tone.wav";
    const double fileSeconds = 20.0;
    // Both ffmpeg commands must succeed. The first makes a 20 s stereo MP3 of a 440 Hz sine merged
    // with noise, and the second makes a 2 s stereo tone WAV.
    const bool haveFfmpeg =
        std::system(("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=440:duration=20' -f lavfi -i "
                     "'anoisesrc=d=20:a=0.1' -filter_complex amerge=inputs=2 -ac 2 -b:a 192k '" +
                     mp3 + "'")
                        .c_str()) == 0 &&
        std::system(
            ("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=440:duration=2' -ac 2 '" + wav + "'")
                .c_str()) == 0;
    if (!haveFfmpeg) {
        nv::bench::CannotRun("engine", "ffmpeg program: not installed or failed");
    }
    // GoLatency uses the short WAV. Capacity and Memory each reset the engine to offline mode and
    // use the MP3.
    GoLatency(wav);
    Capacity(mp3, fileSeconds);
    Memory(mp3, fileSeconds);
    std::filesystem::remove_all(dir);
    return 0;
}
