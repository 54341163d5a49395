/*
 * Implements the JACK capture back end and the factory that chooses between it and PulseAudio.
 * Start opens a client, registers one input port, makes a ring of two seconds of mono floats,
 * installs Process as the process callback, activates, optionally connects, and only then starts
 * Run on a thread of its own. Process copies each period into the ring and publishes a time
 * origin; Run drains the ring in chunks of at most 20 ms, stamps each one from that origin and
 * hands it to the block. Stop joins the thread before closing the client and freeing the ring, so
 * Start can be called again.
 */
#include "audio/capture/JackCapture.h"
#include "audio/capture/PulseCapture.h"

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <algorithm>

#include <chrono>
#include <vector>

namespace audio {
namespace {
// At 48000 Hz the ring holds 48000 * 2 * 4 = 384000 bytes.
constexpr std::size_t kRingSeconds = 2;
}  // namespace

JackCapture::JackCapture(std::string connectTo, Block block)
    : connectTo_(std::move(connectTo)), block_(std::move(block)) {}

JackCapture::~JackCapture() {
    Stop();
}

bool JackCapture::Start(std::string* why) {
    // Tears down any earlier client and thread before opening a new one.
    Stop();
    jack_status_t status{};
    // JackNoStartServer makes the open fail when no server runs instead of launching one.
    client_ = jack_client_open("Norvane time code", JackNoStartServer, &status);
    if (!client_) {
        if (why) *why = "JACK: no server to connect to";
        return false;
    }
    // The server's rate is read before the ring is sized from it.
    rate_ = static_cast<int>(jack_get_sample_rate(client_));
    port_ = jack_port_register(client_, "ltc_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ring_ = jack_ringbuffer_create(static_cast<std::size_t>(rate_) * kRingSeconds * sizeof(float));
    if (!port_ || !ring_) {
        if (why) *why = "JACK: the input port could not be made";
        Stop();
        return false;
    }
    jack_set_process_callback(client_, &JackCapture::Process, this);
    if (jack_activate(client_) != 0) {
        if (why) *why = "JACK: the client could not be started";
        Stop();
        return false;
    }
    // An empty connectTo_ (device text "jack:") leaves the port unconnected.
    if (!connectTo_.empty() && jack_connect(client_, connectTo_.c_str(), jack_port_name(port_)) != 0) {
        if (why) *why = "JACK: could not connect " + connectTo_;
        Stop();
        return false;
    }
    // Cleared only after every step succeeded, since each Stop above sets it again.
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void JackCapture::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
        port_ = nullptr;
    }
    if (ring_) {
        jack_ringbuffer_free(ring_);
        ring_ = nullptr;
    }
}

int JackCapture::Process(unsigned frames, void* self) {
    auto* c = static_cast<JackCapture*>(self);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(c->port_, frames));
    // The block entered the port one period before this call.
    const std::int64_t now = CaptureNowNs();
    // Example: 256 frames at 48000 Hz put the first frame 256 * 1e9 / 48000 = 5333333 ns before
    // now.
    const std::int64_t first = now - static_cast<std::int64_t>(frames) * 1000000000 / c->rate_;
    const std::size_t bytes = frames * sizeof(float);
    // written_ is not advanced for a dropped period, so the dropped frames stay out of the count
    // the origin is reckoned against.
    if (jack_ringbuffer_write_space(c->ring_) < bytes) return 0;  // the reader fell behind: dropped
    jack_ringbuffer_write(c->ring_, reinterpret_cast<const char*>(in), bytes);
    // Moving back by every frame written so far gives the time frame 0 of the run would have
    // entered, recomputed each period so the latest timing wins; example: after 48000 frames at
    // 48000 Hz, the origin is first minus 1 s.
    c->blockNs_.store(first - static_cast<std::int64_t>(c->written_.load()) * 1000000000 / c->rate_,
                      std::memory_order_release);
    c->written_.fetch_add(frames, std::memory_order_release);
    return 0;
}

void JackCapture::Run() {
    // rate / 50 samples is 20 ms of mono audio, 960 at 48000 Hz.
    std::vector<float> buffer(static_cast<std::size_t>(rate_) / 50);
    std::uint64_t read = 0;
    while (!stop_) {
        const std::size_t available = jack_ringbuffer_read_space(ring_) / sizeof(float);
        if (available == 0) {
            // Polls every 5 ms while the ring is empty.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const std::size_t n = std::min(available, buffer.size());
        jack_ringbuffer_read(ring_, reinterpret_cast<char*>(buffer.data()), n * sizeof(float));
        // blockNs_ is the time frame 0 of the whole run would have entered, so frame `read` entered
        // read / rate later.
        const std::int64_t origin = blockNs_.load(std::memory_order_acquire);
        const std::int64_t first = origin + static_cast<std::int64_t>(read) * 1000000000 / rate_;
        // Frames leave the ring in the order they were written, so read counts the same frames
        // written_ counted.
        read += n;
        if (block_) block_(buffer.data(), n, 1, first);
    }
}

std::unique_ptr<AudioCapture> OpenAudioCapture(const std::string& device, int rate, int channels,
                                               AudioCapture::Block block) {
    // The text after "jack:" is the port to connect to; rate and channels are not passed, the JACK
    // back end takes the server's rate and one channel.
    if (device.rfind("jack:", 0) == 0) return std::make_unique<JackCapture>(device.substr(5), std::move(block));
    std::string source = device;
    // "" and "pulse" both mean the default source, "pulse:name" names one; any other text is
    // passed on as the source name.
    if (source == "pulse") source.clear();
    if (source.rfind("pulse:", 0) == 0) source = source.substr(6);
    return std::make_unique<PulseCapture>(source, rate, channels, std::move(block));
}

}  // namespace audio
