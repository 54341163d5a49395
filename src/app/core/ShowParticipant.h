#pragma once
// A subsystem that takes part in the program's start-up and shutdown (OSC, play-button sync,
// DMX, MIDI, video and lighting links, the web remote). Each is called at its place in the fixed
// sequence; the main show calls them in the order they were added.
//
// Threads: main thread only.
namespace nv {

class MainShow;

class ShowParticipant {
  public:
    virtual ~ShowParticipant() = default;
    // During window creation, after the settings, the cue table state and the audio engine are
    // set up: open receivers, senders and ports.
    virtual void Created(MainShow&) {}
    // Once the window is shown: start the listeners other programs connect to.
    virtual void DeferredStartup(MainShow&) {}
    // The close request: silence outputs, tell peers, stop servers. Errors stay inside.
    virtual void CloseRequested(MainShow&) {}
    // The close itself, before the settings are written back: put your values into the settings.
    virtual void Closing(MainShow&) {}
};

}  // namespace nv
