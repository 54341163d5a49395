#pragma once
// A JACK input port of our own, optionally connected to an output port. JACK's process callback
// only copies into a lock-free ring buffer; a thread of ours drains it and hands the blocks on.
//
// Threads: see AudioCapture.
#include <atomic>
#include <string>
#include <thread>

#include "audio/capture/AudioCapture.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;
#include <jack/ringbuffer.h>


namespace audio {

class JackCapture : public AudioCapture {
  public:
    JackCapture(std::string connectTo, Block block);
    ~JackCapture() override;
    bool Start(std::string* why) override;
    void Stop() override;
    int Rate() const override { return rate_; }
    int Channels() const override { return 1; }

  private:
    static int Process(unsigned frames, void* self);
    void Run();

    std::string connectTo_;
    Block block_;
    int rate_ = 48000;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
    // Steady time of the first frame of the block the process callback wrote last, for the reader.
    std::atomic<std::int64_t> blockNs_{0};
    std::atomic<std::uint64_t> written_{0};  // frames written into the ring in all
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace audio
