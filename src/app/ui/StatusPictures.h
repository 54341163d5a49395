#pragma once
// The small pictures the cue list shows beside a cue's hot key label: what the cue does by
// itself. Drawn here rather than loaded, so they stay sharp at any screen density.
//
// Index  meaning
//   0    cross-fade of a sound cue
//   1    cross-fade of a video cue
//   2    waits for another cue's end / control cue
//   3    the same in run mode "Build/Static" (drawn hollow: nothing fires by itself there)
//   4    plays as soon as it is selected
//   5    the same in run mode "Build/Static"
//   6    advances the selection when it starts
//   7    fires from a point on a time line or a time of day
//   8    advances when loaded (video, network and control kinds)
//   9    advances when loaded (sound and mixer kinds)
//
// Threads: main thread only (needs the GUI application).
#include <QPixmap>
#include <array>

namespace nv {

class StatusPictures {
  public:
    static constexpr int kCount = 10;
    static constexpr int kDesignSize = 16;

    // Pictures of kDesignSize pixels at 96 dpi, scaled for `dpi`.
    explicit StatusPictures(int dpi);

    int Size() const { return size_; }
    // A null pixmap for indexes outside 0..kCount-1.
    QPixmap Picture(int index) const;

  private:
    int size_;
    std::array<QPixmap, kCount> pictures_;
};

}  // namespace nv
