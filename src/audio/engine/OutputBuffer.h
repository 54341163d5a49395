#pragma once
// How much mixed sound a sound card keeps queued ahead of the speaker, and in how many frames at a time
// the mix is asked for it, from the engine's settings.
//
// The queue (the "buffer") is what rides out a mix that runs late because the machine is busy: too short
// and the output breaks up while something else takes both cores; too long and every Go is that much
// later. 0 ms asks for the automatic length.
namespace audio {

// The automatic queue: long enough that a compile busy on both cores of a small machine breaks nothing,
// short enough that a Go is not noticeably late.
constexpr unsigned kAutomaticBufferMs = 60;

struct OutputBuffer {
    double latencySeconds = 0;   // suggested to the sound card
    unsigned long periodFrames;  // frames per callback
};

// bufferMs: 0 = automatic, else 10..5000. periodMs: the update period (1..100). deviceHighLatency: what
// the device itself suggests for a safe output (seconds; automatic never goes below it).
OutputBuffer ChooseOutputBuffer(unsigned bufferMs, unsigned periodMs, int rate, double deviceHighLatency);

}  // namespace audio
