#pragma once
// The cue editor's level meters during a test (`vuTimer1`): every 45 ms, while the mixer stream of
// the current row plays, its peak level is read and turned into two meter values 0..99 (left and
// right: the 0..32768 level divided by 328, truncated). When the mixer no longer plays, the feed
// stops its own timer and both values fall to 0.
//
// The feed only reads the engine: ChannelIsActive and ChannelGetLevel take the engine's call lock on
// this thread, which the device's mix never takes, and the level is an atomic the mix publishes
// every 20 ms, so the audio thread is never held up by the meters.
//
// Threads: main thread only (a QTimer on the main event loop delivers the ticks).
#include <QTimer>
#include <functional>

#include "audio/engine/Types.h"

namespace nv {

class LevelMeterFeed {
  public:
    static constexpr int kIntervalMs = 45;
    // A level of 0..32768 divided by this gives 0..99.
    static constexpr int kLevelPerStep = 328;

    LevelMeterFeed();
    LevelMeterFeed(const LevelMeterFeed&) = delete;
    LevelMeterFeed& operator=(const LevelMeterFeed&) = delete;

    // Starts the timer on a fixed mixer handle.
    void Start(audio::DWORD mixer);
    // Starts the timer on whatever mixer `currentMixer` names at each tick (the current row's, which
    // a playlist replaces when it moves to its next file).
    void Start(std::function<audio::DWORD()> currentMixer);
    // Stops the timer and sets both values to 0.
    void Stop();
    bool Active() const { return timer_.isActive(); }

    int Left() const { return left_; }
    int Right() const { return right_; }

    // One tick (`vuTimer1Timer`): reads the level while the mixer plays, else stops and zeroes.
    void vuTimer1Timer();

    // Meter value of one 16-bit half of a level reading: level / 328, truncated, held to 0..99.
    static int MeterValue(audio::DWORD level);

    // Told the new values (left, right) whenever either changes.
    std::function<void(int left, int right)> onLevels;

  private:
    void Show(int left, int right);

    QTimer timer_;
    std::function<audio::DWORD()> mixer_;
    int left_ = 0;
    int right_ = 0;
};

}  // namespace nv
