// Time code: labels and frame counts at every rate (drop frame included), MTC in and out, LTC
// decoded from samples libltc encoded, the clock's states and the cues' triggers.
#include <gtest/gtest.h>
#include <ltc.h>

#include <cmath>
#include <vector>

#include "timecode/LtcReader.h"
#include "timecode/MtcOutput.h"
#include "timecode/MtcReader.h"
#include "timecode/MtcWriter.h"
#include "timecode/Timecode.h"
#include "timecode/TimecodeClock.h"
#include "timecode/TimecodeTriggers.h"

namespace nv {
namespace {

constexpr TimecodeRate kRates[] = {TimecodeRate::Fps24, TimecodeRate::Fps25, TimecodeRate::Fps2997Drop,
                                   TimecodeRate::Fps30};

TEST(Timecode, DropFrameLabelsAndCounts) {
    const auto df = TimecodeRate::Fps2997Drop;
    // At 29.97 drop frame, the labels ;00 and ;01 of every minute except each tenth are skipped.
    // So 00:01:00;02 is 60 × 30 = 1800 frames in, and the frame before it is 00:00:59;29.
    EXPECT_EQ(FrameNumber({0, 1, 0, 2}, df), 1800);
    EXPECT_EQ(TimecodeOf(1800, df), (Timecode{0, 1, 0, 2}));
    EXPECT_EQ(TimecodeOf(1799, df), (Timecode{0, 0, 59, 29}));
    // Ten minutes is 10 × 1800 = 18000 labels, less 2 × 9 skipped ones because the tenth minute
    // drops none, which gives 17982.
    EXPECT_EQ(FrameNumber({0, 10, 0, 0}, df), 17982);
    EXPECT_EQ(TimecodeOf(17982, df), (Timecode{0, 10, 0, 0}));
    // One hour is six such blocks: 6 × 17982 = 107892.
    EXPECT_EQ(FrameNumber({1, 0, 0, 0}, df), 107892);
    // 00:01:00;00 is one of the skipped labels; 00:10:00;00 is not, because every tenth minute
    // keeps all its labels.
    EXPECT_FALSE(ValidTimecode({0, 1, 0, 0}, df));
    EXPECT_TRUE(ValidTimecode({0, 10, 0, 0}, df));
    // Without drop frame, an hour is simply 3600 × 25 = 90000 frames.
    EXPECT_EQ(FrameNumber({1, 0, 0, 0}, TimecodeRate::Fps25), 90000);
    EXPECT_EQ(TimecodeText({1, 2, 3, 4}, df), "01:02:03;04");
    EXPECT_EQ(TimecodeText({1, 2, 3, 4}, TimecodeRate::Fps25), "01:02:03:04");
    // Every frame of a day's first hours turns into its label and back.
    for (TimecodeRate rate : kRates)
        for (std::int64_t f = 0; f < 40000; f += 7) {
            const Timecode tc = TimecodeOf(f, rate);
            ASSERT_TRUE(ValidTimecode(tc, rate)) << f;
            // If TimecodeOf produced a skipped label, ValidTimecode would fail before the count is
            // compared, and 40000 frames cross many drop-frame minute starts.
            ASSERT_EQ(FrameNumber(tc, rate), f) << f;
        }
}

TEST(Timecode, TextsAndRates) {
    // ParseTimecode accepts ';' in place of ':', single digits, and a missing frame field, which
    // reads as frame 0.
    EXPECT_EQ(ParseTimecode("01:02:03:04"), (Timecode{1, 2, 3, 4}));
    EXPECT_EQ(ParseTimecode("1:2:3;4"), (Timecode{1, 2, 3, 4}));
    EXPECT_EQ(ParseTimecode("01:02:03"), (Timecode{1, 2, 3, 0}));
    // These are refused: an empty text, hours past 23, minutes past 59, only two fields, a letter,
    // and a fifth field.
    for (const char* bad : {"", "24:00:00:00", "01:60:00:00", "01:02", "a1:02:03:04", "01:02:03:04:05"})
        EXPECT_FALSE(ParseTimecode(bad)) << bad;
    // ParseRate knows a drop-frame suffix and trims surrounding blanks; 50 is not a rate it knows.
    EXPECT_EQ(ParseRate("29.97df"), TimecodeRate::Fps2997Drop);
    EXPECT_EQ(ParseRate(" 25 "), TimecodeRate::Fps25);
    EXPECT_FALSE(ParseRate("50"));
}

TEST(Mtc, QuarterFramesWrittenAreReadBackAQuarterFrameApart) {
    for (TimecodeRate rate : kRates) {
        MtcReader reader;
        const std::int64_t start = FrameNumber({10, 59, 58, 20}, rate);
        std::vector<TimecodeSync> readings;
        std::int64_t ns = 0;
        for (int q = 0; q < 8 * 6; ++q) {
            // One cycle of eight pieces carries one time and spans two frames, so the time written
            // steps by 2 frames every 8 pieces.
            const Timecode tc = TimecodeOf(start + (q / 8) * 2, rate);
            if (auto s = reader.QuarterFrame(MtcQuarterFrame(tc, rate, q % 8), ns)) readings.push_back(*s);
            ns += 1000;
        }
        // The first whole time is known at piece 7; from then on every piece is a reading.
        ASSERT_EQ(readings.size(), 8u * 5 + 1) << RateText(rate).toStdString();
        // Of the 48 pieces, the first reading comes at piece 7, and then each of the remaining 40
        // gives one, for 41 in all. That first reading is the time sent plus the 7 quarter frames
        // since its piece 0, which is start + 1.75.
        EXPECT_DOUBLE_EQ(readings.front().frames, start + 7 / 4.0);
        EXPECT_EQ(readings.front().rate, rate);
        for (std::size_t i = 1; i < readings.size(); ++i)
            EXPECT_DOUBLE_EQ(readings[i].frames - readings[i - 1].frames, 0.25);
    }
}

TEST(Mtc, PiecesOutOfOrderStartAgainAndFullFramesLocate) {
    MtcReader reader;
    const Timecode tc{1, 0, 0, 0};
    // The gap at piece 4 breaks the sequence, so even piece 7, which would otherwise complete a
    // time, gives no reading.
    for (int piece : {0, 1, 2, 3, 5, 6, 7})  // piece 4 lost
        EXPECT_FALSE(reader.QuarterFrame(MtcQuarterFrame(tc, TimecodeRate::Fps25, piece), 0));
    const auto full = MtcFullFrame({1, 2, 3, 4}, TimecodeRate::Fps2997Drop);
    // Byte 5 of a full frame holds the rate code in bits 5 and 6 and the hours below them. Rate
    // code 2 for 29.97 drop and hour 1 give 0x41.
    EXPECT_EQ(full[5], (2 << 5) | 1);
    const auto s = reader.FullFrame(full.data(), full.size(), 5);
    ASSERT_TRUE(s);
    // A full frame is a locate, so the reading stands still rather than running.
    EXPECT_FALSE(s->running);
    EXPECT_EQ(s->frames, FrameNumber({1, 2, 3, 4}, TimecodeRate::Fps2997Drop));
    // These seven bytes have 0x02 where a full frame has 0x01, so they are not a full frame and
    // give no reading.
    const std::uint8_t msc[] = {0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0x01, 0xF7};
    EXPECT_FALSE(reader.FullFrame(msc, sizeof msc, 0));
}

// The output's thread on the real clock: the messages it sends decode to the time it was started at.
TEST(Mtc, OutputLocatesThenRunsFromTheStartTime) {
    std::mutex lock;
    std::vector<std::vector<std::uint8_t>> sent;
    {
        // The output lives in this block, so it is stopped and destroyed before sent is read below
        // without the lock.
        MtcOutput out(
            [&](const std::uint8_t* b, std::size_t n) {
                std::lock_guard hold(lock);
                sent.emplace_back(b, b + n);
                return true;
            },
            [] {
                return std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            });
        out.Play({1, 0, 0, 0}, TimecodeRate::Fps25);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            {
                std::lock_guard hold(lock);
                // The 17 messages are the full-frame locate followed by two cycles of eight
                // quarter frames.
                if (sent.size() >= 17) break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        out.Stop();
    }
    // A full-frame message is 10 bytes: F0 7F 7F 01 01, then rate and hours, minutes, seconds,
    // frames, and F7.
    ASSERT_EQ(sent[0].size(), 10u);
    MtcReader reader;
    const auto locate = reader.FullFrame(sent[0].data(), sent[0].size(), 0);
    ASSERT_TRUE(locate);
    // 01:00:00:00 at 25 fps is 3600 × 25 = 90000.
    EXPECT_EQ(locate->frames, 90000);
    std::vector<double> frames;
    for (std::size_t i = 1; i < sent.size(); ++i) {
        ASSERT_EQ(sent[i].size(), 2u);
        ASSERT_EQ(sent[i][0], 0xF1);
        if (auto s = reader.QuarterFrame(sent[i][1], 0)) frames.push_back(s->frames);
    }
    ASSERT_GE(frames.size(), 2u);
    // The quarter frames start at the locate time, so the reading at piece 7 is 90000 + 7/4, and
    // the next piece adds a quarter frame to make 90002.
    EXPECT_DOUBLE_EQ(frames[0], 90000 + 1.75);
    EXPECT_DOUBLE_EQ(frames[1], 90002);
}

TEST(Mtc, CueTexts) {
    // The default rate passed in stands unless the text names one: a ';' in the time selects 29.97
    // drop, and a trailing number selects that rate.
    auto r = ParseMtcCueText("MTC PLAY 01:00:00:00", TimecodeRate::Fps25);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.cue.action, MtcCue::Action::Play);
    EXPECT_EQ(r.cue.tc, (Timecode{1, 0, 0, 0}));
    r = ParseMtcCueText("mtc locate 00:10:00;00", TimecodeRate::Fps25);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.cue.rate, TimecodeRate::Fps2997Drop);
    r = ParseMtcCueText("MTC PLAY 00:00:01:00 24", TimecodeRate::Fps25);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.cue.rate, TimecodeRate::Fps24);
    EXPECT_TRUE(ParseMtcCueText("MTC STOP", TimecodeRate::Fps25).ok);
    EXPECT_TRUE(ParseMtcCueText("MTC PLAY", TimecodeRate::Fps25).ok);
    // These are refused: no action, LOCATE without a time, frame 25 at 25 fps, an unknown rate, an
    // unknown action, and STOP with an argument.
    for (const char* bad : {"MTC", "MTC LOCATE", "MTC PLAY 01:00:00:25", "MTC PLAY 1:00:00:00 50", "MTC GO", "MTC STOP 1"})
        EXPECT_FALSE(ParseMtcCueText(bad, TimecodeRate::Fps25).ok) << bad;
}

// LTC made by libltc's encoder, decoded by the reader: each reading is the frame after the one
// just heard, placed at the sample where that next frame begins.
TEST(Ltc, ReadsWhatLibltcEncodedFrameExact) {
    for (TimecodeRate rate : {TimecodeRate::Fps25, TimecodeRate::Fps2997Drop, TimecodeRate::Fps24}) {
        const int sampleRate = 48000;
        const double fps = RealFps(rate);
        // The encoder is given the real frame rate, so 29.97 drop is encoded at about 29.97 frames
        // per second.
        LTCEncoder* e = ltc_encoder_create(sampleRate, fps,
                                           rate == TimecodeRate::Fps25 ? LTC_TV_625_50
                                           : rate == TimecodeRate::Fps24 ? LTC_TV_FILM_24
                                                                         : LTC_TV_525_60,
                                           LTC_BGF_DONT_TOUCH);
        SMPTETimecode st{};
        st.hours = 10;
        st.mins = 9;
        st.secs = 59;
        st.frame = 20;
        ltc_encoder_set_timecode(e, &st);
        // The drop-frame bit is set in the frame the encoder holds, so the encoded code carries
        // it.
        if (IsDropFrame(rate)) {
            LTCFrame f;
            ltc_encoder_get_frame(e, &f);
            f.dfbit = 1;
            ltc_encoder_set_frame(e, &f);
        }
        std::vector<float> audio;
        for (int i = 0; i < 20; ++i) {
            ltc_encoder_encode_frame(e);
            ltcsnd_sample_t* buf = nullptr;
            const int n = ltc_encoder_get_bufferptr(e, &buf, 1);
            for (int k = 0; k < n; ++k)
                audio.push_back((buf[k] - 128) / 128.0f);
            ltc_encoder_inc_timecode(e);
        }
        ltc_encoder_free(e);
        // For 29.97 the reader is given 30, yet the readings are still expected at drop frame, so
        // the rate has to come from the bit set in the code.
        LtcReader reader(sampleRate, rate == TimecodeRate::Fps2997Drop ? TimecodeRate::Fps30 : rate);
        std::vector<TimecodeSync> readings;
        // In blocks of 480 samples, as a capture would hand them over; sample 0 entered at t = 1 s.
        for (std::size_t at = 0; at < audio.size(); at += 480)
            reader.Feed(audio.data() + at, std::min<std::size_t>(480, audio.size() - at),
                        1000000000 + static_cast<std::int64_t>(at) * 1000000000 / sampleRate,
                        [&](const TimecodeSync& s) { readings.push_back(s); });
        // Twenty frames go in, and at least 15 readings must come out. Each 480-sample block is 10
        // ms at 48 kHz.
        ASSERT_GE(readings.size(), 15u) << RateText(rate).toStdString();
        const std::int64_t first = FrameNumber({10, 9, 59, 20}, rate);
        for (const TimecodeSync& s : readings) {
            EXPECT_EQ(s.rate, rate);
            const double k = s.frames - first;  // the reading after frame k - 1 was heard
            EXPECT_EQ(k, std::floor(k));
            // Frame k begins k frames into the audio.
            const double expectNs = 1e9 + k / fps * 1e9;
            // The allowed error is half a frame, which is 20 ms at 25 fps. For example, at 25 fps
            // k = 3 is expected at 1e9 + 3/25 × 1e9 = 1.12e9 ns.
            EXPECT_NEAR(static_cast<double>(s.atNs), expectNs, 0.5e9 / fps) << k;
        }
    }
}

// A frame that does not follow the one before (misread, or a splice) is no reading, and neither
// is the frame after it: the time never jumps to a lone stray label.
TEST(Ltc, AStrayFrameIsNoReading) {
    const int sampleRate = 48000;
    LTCEncoder* e = ltc_encoder_create(sampleRate, 25, LTC_TV_625_50, LTC_BGF_DONT_TOUCH);
    std::vector<float> audio;
    // Each call encodes exactly one frame with its own label, so labels can be placed out of
    // order.
    const auto put = [&](int secs, int frame) {
        SMPTETimecode st{};
        st.hours = 3;
        st.secs = static_cast<unsigned char>(secs);
        st.frame = static_cast<unsigned char>(frame);
        ltc_encoder_set_timecode(e, &st);
        ltc_encoder_encode_frame(e);
        ltcsnd_sample_t* buf = nullptr;
        const int n = ltc_encoder_get_bufferptr(e, &buf, 1);
        for (int k = 0; k < n; ++k)
            audio.push_back((buf[k] - 128) / 128.0f);
    };
    for (int f = 0; f < 6; ++f)
        put(0, f);
    put(40, 0);  // stray
    for (int f = 7; f < 12; ++f)
        put(0, f);
    ltc_encoder_free(e);
    LtcReader reader(sampleRate, TimecodeRate::Fps25);
    std::vector<double> frames;
    reader.Feed(audio.data(), audio.size(), 0, [&](const TimecodeSync& s) { frames.push_back(s.frames); });
    const double base = FrameNumber({3, 0, 0, 0}, TimecodeRate::Fps25);
    ASSERT_FALSE(frames.empty());
    // Hearing frame n gives reading n + 1. So the stray label would give 03:00:40:01, and frame 7,
    // heard right after it, would give 8.
    for (double f : frames) {
        EXPECT_LT(f - base, 13) << f - base;  // never 03:00:40:01
        EXPECT_NE(f - base, 8) << "the frame after the stray one is no reading";
    }
    EXPECT_GE(frames.back() - base, 11);  // the code goes on after the stray frame
}

struct ClockTest : ::testing::Test {
    std::int64_t now = 0;
    static constexpr std::int64_t kFrameNs = 40000000;  // 25 fps
    TimecodeClock Make(bool freewheel) {
        // With these settings, the tests below show the clock turning Freewheel after 4 frames
        // without a reading. With freewheel on, it turns Lost 10 frames later; with it off, it
        // turns Lost at the 4th frame.
        return TimecodeClock([this] { return now; }, TimecodeClockSettings{4, freewheel, 10});
    }
};

TEST_F(ClockTest, LockedFreewheelLostAndBack) {
    TimecodeClock c = Make(true);
    EXPECT_EQ(c.State(), TimecodeState::NoSource);
    // A running reading of frame 100 taken now locks the clock at once.
    c.Sync({100, TimecodeRate::Fps25, now, true});
    EXPECT_EQ(c.State(), TimecodeState::Locked);
    now += 2 * kFrameNs;
    // Two 40 ms frames later, the clock has run on to 102.
    EXPECT_DOUBLE_EQ(c.Frames(), 102);
    now += 2 * kFrameNs;  // 4 frames without a reading
    EXPECT_EQ(c.State(), TimecodeState::Freewheel);
    EXPECT_DOUBLE_EQ(c.Frames(), 104);
    now += 10 * kFrameNs;
    EXPECT_EQ(c.State(), TimecodeState::Lost);
    // The freewheel carries on for 10 frames: 104 + 10 = 114.
    EXPECT_DOUBLE_EQ(c.Frames(), 114);
    now += 50 * kFrameNs;
    EXPECT_DOUBLE_EQ(c.Frames(), 114);  // stands where the freewheel ended
    c.Sync({500, TimecodeRate::Fps25, now, true});
    EXPECT_EQ(c.State(), TimecodeState::Locked);
    // 500 frames at 25 fps is 20 s.
    EXPECT_EQ(c.Current(), (Timecode{0, 0, 20, 0}));
}

TEST_F(ClockTest, HoldStopsAtTheLastTimeAndALocateStands) {
    TimecodeClock c = Make(false);
    c.Sync({100, TimecodeRate::Fps25, now, true});
    now += 4 * kFrameNs;
    EXPECT_EQ(c.State(), TimecodeState::Lost);
    // Without freewheel, the time holds at the last reading, 100, rather than at 104.
    EXPECT_DOUBLE_EQ(c.Frames(), 100);
    c.Sync({250, TimecodeRate::Fps25, now, false});
    // A reading that is not running stands still, so after 100 frames the state is Stopped rather
    // than Lost.
    now += 100 * kFrameNs;
    EXPECT_EQ(c.State(), TimecodeState::Stopped);
    EXPECT_DOUBLE_EQ(c.Frames(), 250);
}

TEST(TimecodeTriggers, TagsInCueNames) {
    QString problem;
    // The tag is found inside the cue name; 01:00:10:00 is 3610 s.
    auto t = ParseTimecodeTrigger("12-Thunder [TC 01:00:10:00]", TimecodeRate::Fps25, &problem);
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(t->seconds, 3610.0);
    t = ParseTimecodeTrigger("Rain [tc 00:00:01:12 24]", TimecodeRate::Fps25);
    ASSERT_TRUE(t);
    // The trailing 24 sets the rate: 1 s + 12/24 = 1.5 s.
    EXPECT_DOUBLE_EQ(t->seconds, 1.5);
    t = ParseTimecodeTrigger("x [TC 00:10:00;00]", TimecodeRate::Fps25);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rate, TimecodeRate::Fps2997Drop);
    EXPECT_FALSE(ParseTimecodeTrigger("12-Thunder", TimecodeRate::Fps25, &problem));
    // A name with no tag is neither a trigger nor a problem.
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_FALSE(ParseTimecodeTrigger("x [TC 01:00:00:25]", TimecodeRate::Fps25, &problem));
    EXPECT_FALSE(problem.isEmpty());
    problem.clear();
    EXPECT_FALSE(ParseTimecodeTrigger("x [TC 01:00:00:00 50]", TimecodeRate::Fps25, &problem));
    EXPECT_FALSE(problem.isEmpty());
}

TEST(TimecodeTriggers, FireOnceWhenPassedAndAgainAfterGoingBack) {
    TimecodeTriggers t;
    t.Set({{0, {}, TimecodeRate::Fps25, 10.0}, {1, {}, TimecodeRate::Fps25, 10.0}, {2, {}, TimecodeRate::Fps25, 11.0},
           {3, {}, TimecodeRate::Fps25, 30.0}});
    using Rows = std::vector<int>;
    EXPECT_EQ(t.Advance(9.9, true), Rows{});  // arms
    // Rows 0 and 1 share 10.0 s, and both fire when the time reaches it exactly.
    EXPECT_EQ(t.Advance(10.0, true), (Rows{0, 1}));
    EXPECT_EQ(t.Advance(10.5, true), Rows{});
    EXPECT_EQ(t.Advance(10.4, true), Rows{});  // jitter back
    EXPECT_EQ(t.Advance(11.2, true), Rows{2});
    EXPECT_EQ(t.Advance(9.0, true), Rows{});    // back more than a second: armed again
    // Row 2 at 11.0 has not been passed yet, so only rows 0 and 1 fire again.
    EXPECT_EQ(t.Advance(10.1, true), (Rows{0, 1}));
    EXPECT_EQ(t.Advance(29.0, true), Rows{});   // a jump skips the cue at 11
    EXPECT_EQ(t.Advance(30.0, false), Rows{});  // a locate onto a trigger arms it
    // Moving on from the locate while running fires the trigger it landed on.
    EXPECT_EQ(t.Advance(30.04, true), Rows{3});
}

}  // namespace
}  // namespace nv
