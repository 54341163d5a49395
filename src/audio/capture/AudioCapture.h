#pragma once
// Sound coming in, for readers such as the linear time code input: a capture stream hands
// blocks of interleaved float samples to its owner, each stamped with the steady-clock time at
// which its first frame entered the sound card (the server's latency taken off), so a reader can
// place what it hears to a fraction of a millisecond.
//
// The device text chooses the back end: "" or "pulse" the PulseAudio (or PipeWire) default
// source, "pulse:<source name>" a named source (a sink's monitor is "<sink>.monitor"),
// "jack:<port>" a JACK input port of our own connected to that output port ("jack:" alone: not
// connected; connect it by hand).
//
// Threads: Start and Stop from one thread; `block` runs on the capture's own thread (never a
// real-time one: the JACK port's process callback only copies into a ring buffer that this
// thread drains), and must not call Stop.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace audio {

class AudioCapture {
  public:
    using Block = std::function<void(const float* frames, std::size_t count, int channels, std::int64_t firstFrameNs)>;

    virtual ~AudioCapture() = default;
    // False with the reason when the device cannot be opened.
    virtual bool Start(std::string* why) = 0;
    virtual void Stop() = 0;
    virtual int Rate() const = 0;
    virtual int Channels() const = 0;
};

// `rate` and `channels` are asked for; the JACK back end takes the server's rate and one channel.
std::unique_ptr<AudioCapture> OpenAudioCapture(const std::string& device, int rate, int channels,
                                               AudioCapture::Block block);

// Steady clock in nanoseconds, the clock every stamp is on.
std::int64_t CaptureNowNs();

}  // namespace audio
