#pragma once
// What the video trim window needs of a preview player: open a file paused, seek, pause, resume,
// step one frame, stop; and two events, the file opened (with its length) and a new play
// position. Times are in microseconds, as the player reports them.
//
// Threads: main thread only; a player delivers its events on the main thread, never from inside
// one of the calls below.
#include <QString>
#include <functional>

namespace nv {

class TrimPreview {
  public:
    virtual ~TrimPreview() = default;

    // Opens `path` paused on its first frame; the open event follows when the player has it.
    virtual void Open(const QString& path) = 0;
    // To the frame at `microseconds`, in either direction.
    virtual void Seek(long long microseconds) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // One frame forward, left paused there.
    virtual void StepFrame() = 0;
    // Closes the file.
    virtual void Stop() = 0;

    // The file is open: its length.
    std::function<void(long long durationMicroseconds)> onOpened;
    // The play position moved (also after a seek or a step; the file's end counts as its length).
    std::function<void(long long positionMicroseconds)> onPosition;
};

}  // namespace nv
