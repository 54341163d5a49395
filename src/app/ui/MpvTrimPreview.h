#pragma once
// The trim window's preview on libmpv: one mpv instance, silent, drawing through mpv's software
// render API into an image the window paints on its panel. Software rendering needs no GL
// context, so the preview works on a desktop, under Xvfb and on Qt's offscreen platform alike.
// Files open paused; seeks are exact (to the frame asked for, either direction); the file's end
// is reported as a position at its length, and the player stays paused on the last frame there.
//
// Threads: main thread only. mpv calls its wakeup and update callbacks on its own threads; they
// only post a call to the main thread, which this object's lifetime bounds (a call posted for a
// destroyed preview is dropped).
#include <QImage>
#include <QObject>
#include <QSize>
#include <atomic>
#include <functional>

#include "editor/TrimPreview.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace nv {

class MpvTrimPreview : public QObject, public TrimPreview {
  public:
    explicit MpvTrimPreview(QObject* parent = nullptr);
    ~MpvTrimPreview() override;

    // False when mpv could not be set up (logged once); the calls then do nothing.
    bool Ready() const { return render_ != nullptr; }

    void Open(const QString& path) override;
    void Seek(long long microseconds) override;
    void Pause() override;
    void Resume() override;
    void StepFrame() override;
    void Stop() override;

    // The size the frames are drawn at (the panel's).
    void SetFrameSize(const QSize& size);
    // The last frame drawn; null when there is none.
    const QImage& Frame() const { return frame_; }
    // The player's own last position, in microseconds (-1 none).
    long long LastPosition() const { return lastPosition_; }
    // A new frame is in Frame().
    std::function<void()> onFrame;

  private:
    void Drain();
    void Handle(const mpv_event& event);
    void Render();
    // False when mpv refused the command (logged).
    bool Command(std::initializer_list<const char*> args);

    mpv_handle* mpv_ = nullptr;
    mpv_render_context* render_ = nullptr;
    std::atomic<bool> eventsPosted_{false};
    std::atomic<bool> renderPosted_{false};
    bool loaded_ = false;
    // A seek runs until mpv restarts playback; a step asked for meanwhile waits for it, as mpv
    // would drop it in the seek.
    bool seeking_ = false;
    bool stepAfterSeek_ = false;
    long long pendingSeek_ = -1;
    long long duration_ = 0;
    long long lastPosition_ = -1;
    QSize size_{256, 144};
    QImage frame_;
};

}  // namespace nv
