// Linear time code heard through the JACK capture: a JACK client of the test's own plays LTC that
// libltc encoded on an output port, the capture connects its input port to it, and the reader
// finds the frames in order, each stamped after the one before and no later than when it was
// handed on.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <ltc.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "JackTestServer.h"
#include "TestEventLoop.h"
#include "audio/capture/AudioCapture.h"
#include "timecode/LtcReader.h"

namespace nv {
namespace {

// Plays a loop of LTC from 02:00:00:00 on port "ltc_out" of its own client.
class LtcPlayer {
  public:
    bool Start() {
        client_ = jack_client_open("nvltcplay", JackNoStartServer, nullptr);
        if (!client_) return false;
        const double rate = jack_get_sample_rate(client_);
        LTCEncoder* e = ltc_encoder_create(rate, 25, LTC_TV_625_50, LTC_BGF_DONT_TOUCH);
        SMPTETimecode st{};
        st.hours = 2;
        ltc_encoder_set_timecode(e, &st);
        for (int i = 0; i < 25 * 20; ++i) {
            ltc_encoder_encode_frame(e);
            ltcsnd_sample_t* buf = nullptr;
            const int n = ltc_encoder_get_bufferptr(e, &buf, 1);
            for (int k = 0; k < n; ++k)
                samples_.push_back((buf[k] - 128) / 128.0f);
            ltc_encoder_inc_timecode(e);
        }
        ltc_encoder_free(e);
        port_ = jack_port_register(client_, "ltc_out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &LtcPlayer::Process, this);
        return port_ && jack_activate(client_) == 0;
    }
    ~LtcPlayer() {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }

  private:
    static int Process(jack_nframes_t n, void* self) {
        auto* p = static_cast<LtcPlayer*>(self);
        auto* out = static_cast<float*>(jack_port_get_buffer(p->port_, n));
        for (jack_nframes_t i = 0; i < n; ++i) {
            out[i] = p->at_ < p->samples_.size() ? p->samples_[p->at_] : 0.0f;
            ++p->at_;
        }
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::vector<float> samples_;
    std::size_t at_ = 0;
};

TEST(LtcCapture, JackInputPortHearsTheCodeInOrder) {
    if (!test::JackTestServer::Installed()) GTEST_SKIP() << "jackd is not installed";
    test::JackTestServer jack;
    QString why;
    ASSERT_TRUE(jack.Start(&why)) << why.toStdString();
    LtcPlayer player;
    ASSERT_TRUE(player.Start());

    std::mutex lock;
    std::vector<TimecodeSync> readings;
    std::unique_ptr<LtcReader> reader;
    auto capture = audio::OpenAudioCapture("jack:nvltcplay:ltc_out", 48000, 1,
                                           [&](const float* f, std::size_t n, int ch, std::int64_t at) {
                                               ASSERT_EQ(ch, 1);
                                               const std::int64_t heard = audio::CaptureNowNs();
                                               reader->Feed(f, n, at, [&](const TimecodeSync& s) {
                                                   EXPECT_LE(s.atNs, heard);
                                                   std::lock_guard hold(lock);
                                                   readings.push_back(s);
                                               });
                                           });
    reader = std::make_unique<LtcReader>(48000, TimecodeRate::Fps25);
    std::string reason;
    ASSERT_TRUE(capture->Start(&reason)) << reason;
    EXPECT_EQ(capture->Rate(), 48000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            std::lock_guard hold(lock);
            if (readings.size() >= 25) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "heard " << readings.size() << " frames";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    capture->Stop();
    std::lock_guard hold(lock);
    // The player ran before the capture listened: the code is heard from somewhere in its 20 s.
    const double first = readings.front().frames;
    EXPECT_GE(first, FrameNumber({2, 0, 0, 2}, TimecodeRate::Fps25));
    EXPECT_LE(first, FrameNumber({2, 0, 20, 0}, TimecodeRate::Fps25));
    for (std::size_t i = 1; i < readings.size(); ++i) {
        EXPECT_EQ(readings[i].frames, readings[i - 1].frames + 1) << i;
        EXPECT_GT(readings[i].atNs, readings[i - 1].atNs) << i;
    }
}

TEST(LtcCapture, ADeviceThatIsNotThereSaysWhy) {
    auto capture = audio::OpenAudioCapture("jack:nobody:out", 48000, 1, {});
    std::string why;
    // Without a server, or with one that has no such port, the start fails with a reason.
    setenv("JACK_DEFAULT_SERVER", "nv-no-such-server", 1);
    EXPECT_FALSE(capture->Start(&why));
    unsetenv("JACK_DEFAULT_SERVER");
    EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace nv
