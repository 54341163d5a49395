#pragma once
// What a PulseAudio server (or PipeWire's pulse server) offers: its sinks, the default one first. Asked
// once, with a bounded wait, over libpulse's asynchronous API on a main loop of its own.
//
// Threads: any thread; blocks for at most `timeout`.
#include <chrono>
#include <string>
#include <vector>

namespace audio {

struct PulseSink {
    std::string name;         // the server's name for it, stable across restarts
    std::string description;  // what people see
    int channels = 2;
    bool isDefault = false;
};

struct PulseServerInfo {
    bool running = false;
    std::string serverName;  // "pulseaudio", "PulseAudio (on PipeWire 0.3.65)", ...
    std::vector<PulseSink> sinks;  // the default sink first
};

PulseServerInfo ProbePulseServer(std::chrono::milliseconds timeout);

// One name per sink for the device list: its description, with its server name added where two
// sinks share a description.
std::vector<std::string> PulseDeviceNames(const std::vector<PulseSink>& sinks);

}  // namespace audio
