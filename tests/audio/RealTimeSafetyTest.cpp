// The device callback must not allocate: a full chain with tempo, effects, a DSP, syncs and a mix-time loop
// is mixed for seconds while every operator new on the mixing thread is counted.
#include <atomic>
#include <cstdlib>
#include <new>

#include "AudioTestSupport.h"
#include "audio/engine/OfflineServerBackend.h"

// The replacement operators below pair malloc with free; the compiler cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
    if (tCounting) gAllocations.fetch_add(1);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (tCounting) gAllocations.fetch_add(1);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace audio::test {
namespace {

class RealTimeSafetyTest : public OfflineEngineTest {};

void Halve(HDSP, DWORD, void* buffer, DWORD length, void*) {
    auto* f = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / 4; ++i)
        f[i] *= 0.5f;
}

struct LoopStart {
    QWORD bytes;
};
void Jump(HSYNC, DWORD channel, DWORD, void* user) {
    ChannelSetPosition(channel, static_cast<LoopStart*>(user)->bytes, POS_BYTE);
}
void Nothing(HSYNC, DWORD, DWORD, void*) {}
void NextStage(HSYNC, DWORD channel, DWORD, void*) {
    ChannelSetSync(channel, SYNC_SLIDE | SYNC_ONETIME, 0, Nothing, nullptr);
    ChannelSlideAttribute(channel, ATTRIB_VOL, 0.5f, 500);
}

TEST_F(RealTimeSafetyTest, MixingAFullChainDoesNotAllocate) {
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(440, 3.0, kRate, 2), 2, kRate);
    ASSERT_TRUE(Init(2, kRate, 0));
    ASSERT_TRUE(SetDevice(2));
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    ASSERT_TRUE(ChannelSetAttribute(t, ATTRIB_TEMPO, 10.0f));
    for (float centre : {80.0f, 250.0f, 1000.0f, 4000.0f, 8000.0f}) {
        ParamEqParams p{centre, 12, 4};
        ASSERT_TRUE(FXSetParameters(ChannelSetFX(t, FX_PARAMEQ, 1), &p));
    }
    ReverbParams r{0, -10, 1200, 0.2f};
    ASSERT_TRUE(FXSetParameters(ChannelSetFX(t, FX_REVERB, 1), &r));
    ASSERT_NE(ChannelSetDSP(t, Halve, nullptr, 1), 0u);
    const HSTREAM m = Mixer_StreamCreate(kRate, 8, MIXER_END);
    ASSERT_TRUE(Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX | STREAM_AUTOFREE));
    float matrix[16] = {};
    for (int o = 0; o < 8; ++o)
        matrix[o * 2 + o % 2] = 1;
    ASSERT_TRUE(Mixer_ChannelSetMatrix(t, matrix, 8, 2));
    LoopStart loop{ChannelSeconds2Bytes(t, 0.5)};
    ASSERT_NE(ChannelSetSync(t, SYNC_POS | SYNC_MIXTIME, ChannelSeconds2Bytes(t, 2.0), Jump, &loop), 0u);
    ASSERT_NE(Mixer_ChannelSetSync(t, SYNC_POS, ChannelSeconds2Bytes(t, 1.0), Nothing, nullptr), 0u);
    ASSERT_TRUE(ChannelPlay(m, 1));
    ASSERT_TRUE(ChannelSlideAttribute(t, ATTRIB_PAN, -0.5f, 3000));
    std::vector<float> out(256 * 8);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(OfflineAdvance(2, 256, out.data()));  // warm up
    ASSERT_TRUE(ChannelSlideAttribute(t, ATTRIB_VOL | SLIDE_LOG, 0.1f, 2000));
    // When that fade lands, its mix-time sync sets another sync and slide from inside the mix.
    ASSERT_NE(ChannelSetSync(t, SYNC_SLIDE | SYNC_MIXTIME | SYNC_ONETIME, 0, NextStage, nullptr), 0u);
    gAllocations = 0;
    tCounting = true;
    for (int i = 0; i < 1500; ++i)
        OfflineAdvance(2, 256, out.data());  // about 8.7 s: several loop jumps
    tCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(Rms(out.data(), out.size()), 0.001);  // still sounding
    EXPECT_GT(ProcessEvents(), 3);                  // the main-thread position sync fired on each pass
}

}  // namespace
}  // namespace audio::test

namespace audio::test {
namespace {

// A device whose server keeps a queue mixes late: the batches of changes, the spans mixed again and
// the heard-time deliveries all run on the mixing side and must not allocate either. The changes are
// made between the counted mixes (their caller-side allocations are the caller's).
TEST(LateMixRealTimeSafetyTest, MixingLateAndRewritingDoesNotAllocate) {
    EngineOptions o;
    o.offline = true;
    o.offlineDevices = {{"Offline Stereo", 2}};
    o.offlineQueueFrames = 11025;  // 250 ms
    o.offlineMarginFrames = 256;
    o.offlinePeriodFrames = 256;
    ResetEngine(o);
    ASSERT_TRUE(Init(1, 44100, 0));
    TempFolder dir;
    const std::string path = dir.File("tone.wav");
    WriteWav(path, Sine(440, 3.0, 44100, 2), 2, 44100);
    auto cue = [&] {
        const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
        const HSTREAM t = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
        for (float centre : {80.0f, 1000.0f, 8000.0f}) {
            ParamEqParams p{centre, 12, 3};
            FXSetParameters(ChannelSetFX(t, FX_PARAMEQ, 1), &p);
        }
        ChannelSetDSP(t, Halve, nullptr, 1);
        const HSTREAM m = Mixer_StreamCreate(44100, 2, MIXER_END | STREAM_AUTOFREE);
        Mixer_StreamAddChannel(m, t, MIXER_CHAN_MATRIX | STREAM_AUTOFREE);
        Mixer_ChannelSetSync(t, SYNC_END, 0, Nothing, nullptr);
        return std::pair{m, t};
    };
    auto [m, t] = cue();
    LoopStart loop{ChannelSeconds2Bytes(t, 0.5)};
    ASSERT_NE(ChannelSetSync(t, SYNC_POS | SYNC_MIXTIME, ChannelSeconds2Bytes(t, 2.0), Jump, &loop), 0u);
    ASSERT_TRUE(ChannelPlay(m, 1));
    std::vector<float> out(256 * 2);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(OfflineAdvance(1, 256, out.data()));  // warm up
    long counted = 0;
    double energy = 0;
    for (int i = 0; i < 1200; ++i) {
        // A change every ~70 ms: a Go, levels, a fade frozen and resumed, pause and resume.
        switch (i % 48) {
            case 0: ChannelPlay(cue().first, 1); break;
            case 12: ChannelSetAttribute(t, ATTRIB_VOL, 0.7f); ChannelSetAttribute(t, ATTRIB_PAN, 0.2f); break;
            case 20: ChannelSlideAttribute(t, ATTRIB_VOL | SLIDE_LOG, 0.2f, 800); break;
            case 28: ChannelSlideAttribute(t, ATTRIB_VOL | SLIDE_LOG, 0.0f, 2147483646); ChannelPause(m); break;
            case 36: ChannelSlideAttribute(t, ATTRIB_VOL, 1.0f, 100); ChannelPlay(m, 0); break;
            default: break;
        }
        gAllocations = 0;
        tCounting = true;
        OfflineAdvance(1, 256, out.data());
        tCounting = false;
        counted += gAllocations.load();
        energy += Rms(out.data(), out.size());
        ProcessEvents();
    }
    EXPECT_EQ(counted, 0);
    EXPECT_GT(energy, 1.0);  // it sounded
    auto* server = dynamic_cast<OfflineServerBackend*>(CurrentEngine().GetDevice(1)->GetBackend());
    ASSERT_NE(server, nullptr);
    EXPECT_GT(server->Rewritten(), 0);  // the changes were mixed into the queue
    ShutdownEngine();
}

}  // namespace
}  // namespace audio::test
