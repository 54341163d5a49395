// A sound server that keeps a long queue, played offline: every change (Go, Stop, Stop All, Pause and
// Resume, fades and level sets, seeks) must be heard from the first block after the server's read
// position plus its margin, and what is heard must be exactly what a plain render makes when the same
// change is made at that frame: no audio doubled or skipped, syncs delivered when their frame is heard,
// positions and states as heard.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "audio/engine/Device.h"
#include "audio/engine/LateMixer.h"
#include "audio/engine/OfflineServerBackend.h"

namespace audio::test {
namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kQueue = 4410;  // 100 ms queued on the server
constexpr int kMargin = 150;           // a change may land this many frames after the read position
constexpr int kStep = 64;              // the server plays (and the test acts) in steps of this

// Where a change made after `heard` frames were played lands on the late device.
std::int64_t Landing(std::int64_t heard) {
    return (heard + kMargin + kLateBlock - 1) / kLateBlock * kLateBlock;
}

struct Cue {
    HSTREAM mixer = 0;
    HSTREAM channel = 0;
};

// file -> tempo -> mixer, as a sound cue is built (not played); a mixer kept after it stops when
// `keep`, as the editor's player has it.
Cue MakeCue(const std::string& path, bool keep = false) {
    Cue c;
    const HSTREAM s = StreamCreateFile(0, path.c_str(), 0, 0, STREAM_DECODE | SAMPLE_FLOAT | STREAM_PRESCAN);
    EXPECT_NE(s, 0u) << ErrorGetCode();
    c.channel = FX_TempoCreate(s, STREAM_DECODE | FX_FREESOURCE);
    c.mixer = Mixer_StreamCreate(kRate, 2, keep ? MIXER_END : MIXER_END | STREAM_AUTOFREE);
    EXPECT_TRUE(Mixer_StreamAddChannel(c.mixer, c.channel,
                                       MIXER_CHAN_MATRIX | STREAM_AUTOFREE | MIXER_CHAN_NORAMPIN));
    ChannelUpdate(c.channel, 0);
    return c;
}

struct Heard {
    std::vector<float> audio;                                 // frames x 2
    std::vector<std::pair<std::string, std::int64_t>> syncs;  // name, frame played when delivered
    std::vector<std::int64_t> positions;                      // the watched channel's, per step
    std::vector<DWORD> states;                                // its mixer's, per step
};

// One run of a show on either device: the late one (a server with a queue) or the reference (a plain
// offline device that applies each change at the frame the late one lands it).
class ShowRun {
  public:
    explicit ShowRun(bool late) : late_(late) {
        EngineOptions o;
        o.offline = true;
        o.offlineDevices = {{"Offline Stereo", 2}};
        if (late) {
            o.offlineQueueFrames = kQueue;
            o.offlineMarginFrames = kMargin;
            o.offlinePeriodFrames = kStep;
        }
        ResetEngine(o);
        EXPECT_TRUE(Init(1, kRate, DEVICE_LATENCY));
    }
    ~ShowRun() { ShutdownEngine(); }

    // Runs `act` once `heard` frames were played (the late device), or at the frame where the late
    // device lands it (the reference; `landing` when the change cannot land before that block).
    void At(std::int64_t heard, std::function<void()> act, std::int64_t landing = -1) {
        if (landing < 0) landing = Landing(heard);
        actions_.push_back({late_ ? heard : landing, std::move(act)});
        settling.emplace_back(heard, landing);
    }
    // Watches a channel: its position and its mixer's state, step by step.
    void Watch(const Cue& cue) { watched_ = cue; }
    // A sync whose procedure notes, by name, the frame played when it reached the main thread.
    void Note(DWORD channel, DWORD type, QWORD param, const std::string& name) {
        const HSYNC h = ChannelSetSync(channel, type, param, &Noted, this);
        EXPECT_NE(h, 0u) << name;
        byHandle_[h] = name;
    }

    void Play(std::int64_t frames) {
        std::stable_sort(actions_.begin(), actions_.end(),
                         [](const Action& a, const Action& b) { return a.at < b.at; });
        std::size_t next = 0;
        std::vector<float> block(static_cast<std::size_t>(kStep) * 2);
        for (std::int64_t p = 0; p < frames; p += kStep) {
            while (next < actions_.size() && actions_[next].at <= p)
                actions_[next++].run();
            EXPECT_TRUE(OfflineAdvance(1, kStep, block.data()));
            heard.audio.insert(heard.audio.end(), block.begin(), block.end());
            now_ = p + kStep;
            ProcessEvents();
            if (watched_.channel) {
                const QWORD bytes = ChannelGetPosition(watched_.channel, POS_BYTE);
                heard.positions.push_back(bytes == static_cast<QWORD>(-1) ? -1 : static_cast<std::int64_t>(bytes / 8));
                heard.states.push_back(ChannelIsActive(watched_.mixer));
            }
        }
    }

    OfflineServerBackend* Server() const {
        return dynamic_cast<OfflineServerBackend*>(CurrentEngine().GetDevice(1)->GetBackend());
    }

    Heard heard;
    // Between a change and the frame where it lands the caller already sees its own change (a state,
    // a position it set), which the reference shows only from there.
    std::vector<std::pair<std::int64_t, std::int64_t>> settling;

  private:
    struct Action {
        std::int64_t at;
        std::function<void()> run;
    };
    static void Noted(HSYNC handle, DWORD, DWORD, void* user) {
        auto* self = static_cast<ShowRun*>(user);
        self->heard.syncs.emplace_back(self->NameOf(handle), self->now_);
    }
    std::string NameOf(HSYNC handle) {
        auto it = byHandle_.find(handle);
        return it == byHandle_.end() ? "?" : it->second;
    }

    bool late_;
    std::vector<Action> actions_;
    std::map<HSYNC, std::string> byHandle_;
    std::int64_t now_ = 0;
    Cue watched_;
};

// A show: the same steps on either device.
using Show = std::function<void(ShowRun&, const TempFolder&)>;

std::string Describe(const std::vector<std::pair<std::string, std::int64_t>>& syncs) {
    std::ostringstream o;
    for (const auto& [name, frame] : syncs)
        o << name << "@" << frame << " ";
    return o.str();
}

struct Scenario {
    const char* name;
    std::int64_t frames;
    Show show;
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class LateMixTest : public ::testing::TestWithParam<Scenario> {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder();
        WriteWav(folder_->File("a.wav"), Sine(440, 1.5, kRate, 2, 0.5), 2, kRate);
        WriteWav(folder_->File("b.wav"), Sine(1000, 0.6, kRate, 2, 0.4), 2, kRate);
        WriteWav(folder_->File("short.wav"), Sine(660, 0.25, kRate, 2, 0.3), 2, kRate);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static TempFolder* folder_;
};
TempFolder* LateMixTest::folder_ = nullptr;

TEST_P(LateMixTest, HeardAsIfTheChangeHadBeenMadeWhereItLands) {
    const Scenario& sc = GetParam();
    Heard expected;
    std::vector<std::pair<std::int64_t, std::int64_t>> windows;
    {
        ShowRun reference(false);
        sc.show(reference, *folder_);
        reference.Play(sc.frames);
        expected = reference.heard;
        windows = reference.settling;
    }
    ShowRun late(true);
    sc.show(late, *folder_);
    late.Play(sc.frames);
    OfflineServerBackend* server = late.Server();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->WrittenBehind(), 0) << "the mix wrote where the server had already played";
    EXPECT_EQ(server->Starved(), 0) << "the server ran out of audio";
    EXPECT_GT(server->Rewritten(), 0) << "nothing queued was written again: the show tested no change";

    ASSERT_EQ(late.heard.audio.size(), expected.audio.size());
    std::size_t mismatches = 0, first = 0;
    double worst = 0;
    for (std::size_t i = 0; i < late.heard.audio.size(); ++i) {
        const double d = std::fabs(late.heard.audio[i] - expected.audio[i]);
        if (d > 2e-6) {
            if (mismatches++ == 0) first = i;
        }
        worst = std::max(worst, d);
    }
    EXPECT_EQ(mismatches, 0u) << "first at frame " << first / 2 << ": heard " << late.heard.audio[first]
                              << ", expected " << expected.audio[first] << " (worst " << worst << ")";
    EXPECT_EQ(late.heard.syncs, expected.syncs) << "heard: " << Describe(late.heard.syncs)
                                          << "\nexpected: " << Describe(expected.syncs);
    ASSERT_EQ(late.heard.positions.size(), expected.positions.size());
    for (std::size_t i = 0; i < late.heard.positions.size(); ++i) {
        const std::int64_t frame = static_cast<std::int64_t>(i + 1) * kStep;
        bool settling = false;
        for (const auto& [from, to] : windows)
            settling = settling || (frame > from && frame <= to);
        if (settling) continue;
        EXPECT_EQ(late.heard.positions[i], expected.positions[i]) << "position after " << frame << " frames";
        EXPECT_EQ(late.heard.states[i], expected.states[i]) << "state after " << frame << " frames";
    }
}

std::int64_t Ms(double ms) {
    return static_cast<std::int64_t>(ms * kRate / 1000.0) / kStep * kStep;
}

// A mix-time procedure ran in the block that holds `frame`: a change on its track lands after it.
std::int64_t AfterBlockOf(std::int64_t frame) {
    return (frame / kLateBlock + 1) * kLateBlock;
}

struct LoopPoints {
    QWORD start = 0;
};
void JumpBack(HSYNC, DWORD channel, DWORD, void* user) {
    ChannelSetPosition(channel, static_cast<LoopPoints*>(user)->start, POS_BYTE);
}
void SecondStage(HSYNC, DWORD channel, DWORD data, void*) {
    if (data != ATTRIB_VOL) return;
    ChannelSlideAttribute(channel, ATTRIB_VOL | SLIDE_LOG, 0.0f, 300);
}
LoopPoints gLoop;

const Scenario kScenarios[] = {
    {"GoOverAPlayingCue", Ms(1200),
     [](ShowRun& r, const TempFolder& f) {
         const Cue a = MakeCue(f.File("a.wav"));
         r.Watch(a);
         r.Note(a.channel, SYNC_POS, ChannelSeconds2Bytes(a.channel, 0.5), "a-pos");
         ASSERT_TRUE(ChannelPlay(a.mixer, 1));
         r.At(Ms(300), [&f, &r] {
             const Cue b = MakeCue(f.File("b.wav"));
             r.Note(b.channel, SYNC_END, 0, "b-end");
             ChannelPlay(b.mixer, 1);
         });
     }},
    {"StopBeforeTheQueuedEnd", Ms(600),
     [](ShowRun& r, const TempFolder& f) {
         const Cue c = MakeCue(f.File("short.wav"));
         r.Watch(c);
         r.Note(c.channel, SYNC_END, 0, "end");
         ASSERT_TRUE(ChannelPlay(c.mixer, 1));
         // 60 ms before its end, which the server already holds.
         r.At(Ms(190), [c] { ChannelStop(c.mixer); });
     }},
    {"StopAllAndStartAgain", Ms(900),
     [](ShowRun& r, const TempFolder& f) {
         const Cue a = MakeCue(f.File("a.wav"));
         const Cue b = MakeCue(f.File("b.wav"));
         r.Watch(a);
         r.Note(b.channel, SYNC_END, 0, "b-end");
         ASSERT_TRUE(ChannelPlay(a.mixer, 1));
         ASSERT_TRUE(ChannelPlay(b.mixer, 1));
         r.At(Ms(400), [] {
             Stop();
             Start();
         });
         r.At(Ms(600), [&f] { ChannelPlay(MakeCue(f.File("short.wav")).mixer, 1); });
     }},
    {"PauseAndResume", Ms(1400),
     [](ShowRun& r, const TempFolder& f) {
         const Cue c = MakeCue(f.File("a.wav"));
         r.Watch(c);
         // One-time sync in the span queued when the pause comes: taken back, it fires after the resume.
         r.Note(c.channel, SYNC_POS | SYNC_ONETIME, ChannelSeconds2Bytes(c.channel, 0.33), "once");
         r.Note(c.channel, SYNC_END, 0, "end");
         ASSERT_TRUE(ChannelPlay(c.mixer, 1));
         r.At(Ms(300), [c] { ChannelPause(c.mixer); });
         r.At(Ms(500), [c] { ChannelPlay(c.mixer, 0); });
     }},
    {"FadeToTheEnd", Ms(1000),
     [](ShowRun& r, const TempFolder& f) {
         const Cue c = MakeCue(f.File("a.wav"));
         r.Watch(c);
         ASSERT_TRUE(ChannelPlay(c.mixer, 1));
         r.At(Ms(200), [c, &r] {
             r.Note(c.channel, SYNC_SLIDE, 0, "fade-end");
             ChannelSlideAttribute(c.channel, ATTRIB_VOL | SLIDE_LOG, -1.0f, 400);
         });
     }},
    {"ShortFadeLandsInsideTheQueue", Ms(600),
     [](ShowRun& r, const TempFolder& f) {
         const Cue c = MakeCue(f.File("a.wav"));
         r.Watch(c);
         ASSERT_TRUE(ChannelPlay(c.mixer, 1));
         r.At(Ms(200), [c, &r] {
             r.Note(c.channel, SYNC_SLIDE, 0, "fade-end");
             ChannelSlideAttribute(c.channel, ATTRIB_VOL, -1.0f, 40);
         });
     }},
    {"LevelsAndPan", Ms(900),
     [](ShowRun& r, const TempFolder& f) {
         const Cue c = MakeCue(f.File("a.wav"));
         r.Watch(c);
         ASSERT_TRUE(ChannelPlay(c.mixer, 1));
         r.At(Ms(150), [c] {
             ChannelSetAttribute(c.channel, ATTRIB_PAN, -0.4f);
             ChannelSetAttribute(c.channel, ATTRIB_VOL, 0.3f);
         });
         r.At(Ms(400), [c, &r] {
             r.Note(c.channel, SYNC_SLIDE, 0, "pan-slide");
             ChannelSlideAttribute(c.channel, ATTRIB_PAN, 0.8f, 200);
         });
         r.At(Ms(500), [c] { ChannelSetAttribute(c.mixer, ATTRIB_VOL, 0.5f); });
     }},
    {"FreezeAFadePauseAndFinishIt", Ms(1400),
     [](ShowRun& r, const TempFolder& f) {
         const Cue c = MakeCue(f.File("a.wav"));
         r.Watch(c);
         ASSERT_TRUE(ChannelPlay(c.mixer, 1));
         r.At(Ms(100), [c, &r] {
             r.Note(c.channel, SYNC_SLIDE, 0, "fade-end");
             ChannelSlideAttribute(c.channel, ATTRIB_VOL | SLIDE_LOG, -1.0f, 1000);
         });
         r.At(Ms(400), [c] {
             ChannelSlideAttribute(c.channel, ATTRIB_VOL | SLIDE_LOG, 0.0f, 2147483646);
             ChannelPause(c.mixer);
         });
         r.At(Ms(700), [c] {
             ChannelSlideAttribute(c.channel, ATTRIB_VOL | SLIDE_LOG, -1.0f, 300);
             ChannelPlay(c.mixer, 0);
         });
     }},
    {"PauseBeforeALoopJumpAlreadyQueued", Ms(1200),
     [](ShowRun& r, const TempFolder& f) {
         const Cue c = MakeCue(f.File("a.wav"));
         r.Watch(c);
         gLoop.start = ChannelSeconds2Bytes(c.channel, 0.1);
         ASSERT_NE(ChannelSetSync(c.channel, SYNC_MIXTIME | SYNC_POS, ChannelSeconds2Bytes(c.channel, 0.4),
                                  &JumpBack, &gLoop),
                   0u);
         ASSERT_TRUE(ChannelPlay(c.mixer, 1));
         // The jump at 0.4 s is already rendered when the pause comes: it is played again after Resume.
         r.At(Ms(350), [c] { ChannelPause(c.mixer); });
         r.At(Ms(700), [c] { ChannelPlay(c.mixer, 0); });
     }},
    {"StopAllOverALoopJumpAlreadyQueued", Ms(800),
     [](ShowRun& r, const TempFolder& f) {
         const Cue c = MakeCue(f.File("a.wav"));
         r.Watch(c);
         gLoop.start = ChannelSeconds2Bytes(c.channel, 0.1);
         ASSERT_NE(ChannelSetSync(c.channel, SYNC_MIXTIME | SYNC_POS, ChannelSeconds2Bytes(c.channel, 0.4),
                                  &JumpBack, &gLoop),
                   0u);
         ASSERT_TRUE(ChannelPlay(c.mixer, 1));
         r.At(Ms(350), [] {
             Stop();
             Start();
         });
     }},
    {"TwoStageFadeHeldAfterItsFirstStageLanded", Ms(1000),
     [](ShowRun& r, const TempFolder& f) {
         const Cue c = MakeCue(f.File("a.wav"));
         r.Watch(c);
         ASSERT_TRUE(ChannelPlay(c.mixer, 1));
         r.At(Ms(100), [c] {
             ChannelSetSync(c.channel, SYNC_ONETIME | SYNC_MIXTIME | SYNC_SLIDE, 0, &SecondStage, nullptr);
             ChannelSlideAttribute(c.channel, ATTRIB_VOL, 0.05f, 200);
         });
         // The first stage lands 200 ms after the fade: in the queue when the hold comes.
         const std::int64_t firstLands = Landing(Ms(100)) + static_cast<std::int64_t>(0.2 * kRate);
         r.At(Ms(280), [c] {
             ChannelSlideAttribute(c.channel, ATTRIB_VOL | SLIDE_LOG, 0.0f, 2147483646);
             ChannelPause(c.mixer);
         }, AfterBlockOf(firstLands));
         r.At(Ms(500), [c, &r] {
             r.Note(c.channel, SYNC_SLIDE, 0, "fade-end");
             ChannelSlideAttribute(c.channel, ATTRIB_VOL | SLIDE_LOG, 0.0f, 200);
             ChannelPlay(c.mixer, 0);
         });
     }},
    // Stop All is never held back, neither by a loop jump nor by the next stage of a fade that the
    // render already started in the queue; a channel kept after it stops shows where it was heard.
    {"StopAllOverASecondStageAlreadyQueued", Ms(800),
     [](ShowRun& r, const TempFolder& f) {
         for (const bool keep : {false, true}) {
             const Cue c = MakeCue(f.File("a.wav"), keep);
             if (keep) r.Watch(c);
             ASSERT_TRUE(ChannelPlay(c.mixer, 1));
             r.At(Ms(100), [c] {
                 ChannelSetSync(c.channel, SYNC_ONETIME | SYNC_MIXTIME | SYNC_SLIDE, 0, &SecondStage, nullptr);
                 ChannelSlideAttribute(c.channel, ATTRIB_VOL, 0.05f, 200);
             });
         }
         // The first stage lands about 300 ms in, after the Stop All lands and before the write head.
         r.At(Ms(280), [] {
             Stop();
             Start();
         });
     }},
    {"SeekWhilePlaying", Ms(800),
     [](ShowRun& r, const TempFolder& f) {
         const Cue c = MakeCue(f.File("a.wav"));
         r.Watch(c);
         r.Note(c.channel, SYNC_POS, ChannelSeconds2Bytes(c.channel, 1.2), "late-pos");
         ASSERT_TRUE(ChannelPlay(c.mixer, 1));
         r.At(Ms(250), [c] { ChannelSetPosition(c.channel, ChannelSeconds2Bytes(c.channel, 1.0), POS_BYTE); });
     }},
};

INSTANTIATE_TEST_SUITE_P(Shows, LateMixTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

}  // namespace
}  // namespace audio::test
