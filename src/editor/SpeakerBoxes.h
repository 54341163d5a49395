#pragma once
// The routing grid of a cue's speaker mask: 16 boxes, column c (0..3) for the sound file's
// channel pair c, row r (0..3) for the output's speaker pair r ("Front", "Center", "Rear",
// "7.1 side"); box 4c + r is bit 4c + r of the mask. Only the boxes that exist for the file and
// the output are shown, and a box that is not shown counts as unticked, so the mask read back
// never routes to a pair the output or the file lacks.
//
// Threads: any; a plain value.
#include <QString>
#include <array>

namespace nv {

class SpeakerBoxes {
  public:
    static constexpr int kBoxes = 16;

    // Shows and ticks the boxes for a file of `channels` channels on an output of `speakers`.
    void Load(int mask, int channels, int speakers);
    bool Shown(int box) const { return shown_[static_cast<std::size_t>(box)]; }
    bool Ticked(int box) const { return ticked_[static_cast<std::size_t>(box)]; }
    // A click on a box; a box that is not shown cannot be ticked.
    void SetTicked(int box, bool on);
    // The mask of the ticked boxes.
    int Mask() const;

    static bool BoxShown(int box, int channels, int speakers);
    // "Stereo", "Quadraphonic", "5.1 Channels", "7.1 Channels"; empty for other counts.
    static QString ChannelLayout(int channels);

  private:
    std::array<bool, kBoxes> shown_{};
    std::array<bool, kBoxes> ticked_{};
};

}  // namespace nv
