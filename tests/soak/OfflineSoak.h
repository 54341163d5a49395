#pragma once
// A seeded random walk through the show on the offline engine: operator actions (Go, stop, Stop
// All, pause and resume with either button, fades, goto/next/back, moves, hot keys, keys, list
// clicks, list edits with undo and redo, reloading the show, a fresh engine) interleaved with random spans of
// rendered time in which the engine's events are delivered and the show's timers tick on the rendered clock.
//
// After every Stop All it checks that nothing sounds and no channel plays once the events are
// delivered, and that the engine holds as many handles as the first time the same row was
// selected after a Stop All; before every fresh engine and at the end, that freeing the selected
// row's chain leaves no handle behind. The first broken check ends the run.
//
// Threads: main thread only (the engine's own threads run underneath).
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace nv::test {

class ShowFixture;
}  // namespace nv::test

namespace nv {
class ShowEdits;
class MidiInputQueue;
class MidiInputHandler;
}  // namespace nv

namespace nv::test {

struct SoakOptions {
    std::uint64_t seed = 1;
    double seconds = 60;           // wall-clock budget
    std::uint64_t maxActions = 0;  // 0: until the time is up
    bool trace = false;            // prints every action
    // The device keeps a server's queue of this many frames and mixes late (0: plain offline).
    std::int64_t lateQueueFrames = 0;
};

class OfflineSoak {
  public:
    explicit OfflineSoak(SoakOptions options);
    ~OfflineSoak();

    // Runs until the time or the action count is used up; false when a check failed (the reason
    // is in Failure()).
    bool Run();
    const std::string& Failure() const { return failure_; }
    std::uint64_t Actions() const { return actions_.load(); }
    double RenderedSeconds() const { return renderedFrames_ / 44100.0; }
    std::uint64_t StopAlls() const { return stopAlls_; }
    // What the current action is, for the watchdog and crash reports (plain text, no allocation
    // needed to read it).
    const char* CurrentAction() const { return current_; }

  private:
    void Fresh();
    void Step();
    void Act(int kind);
    void Advance(int ms);
    void TickTimers(int ms);
    void StopAll();
    bool CheckStopped();
    bool CheckNothingLeft(const char* when);
    void FreeAllChains();
    int RandomRow();
    void Fail(const std::string& why);
    // A random message as a MIDI port would deliver it, handled as the program handles it.
    void MidiIn();
    // A list edit (delete, paste, renumber, undo, redo, a group delete) written through the edit
    // history and read again while the show plays, as the list commands do.
    void EditList();

    SoakOptions options_;
    std::mt19937_64 rng_;
    std::unique_ptr<ShowFixture> show_;
    std::unique_ptr<MidiInputQueue> midiQueue_;
    std::unique_ptr<MidiInputHandler> midi_;
    std::unique_ptr<ShowEdits> edits_;
    bool midiLater_ = false;                          // the handler asked for another notification
    std::map<int, std::size_t> handlesAfterStopAll_;  // selected row -> handle count
    std::size_t handlesAtStart_ = 0;
    int timerElapsed_[5] = {};
    std::atomic<std::uint64_t> actions_{0};  // read by the watchdog thread
    std::uint64_t stopAlls_ = 0;
    std::uint64_t renderedFrames_ = 0;
    std::string failure_;
    char current_[128] = "starting";
};

}  // namespace nv::test
