/*
 * Builds the shown and ticked flags of the 16 routing boxes from a mask, and reads the mask back
 * from them. Load must run first, since SetTicked and Mask both depend on the shown flags it
 * fills.
 */
#include "editor/SpeakerBoxes.h"

#include "audio/SpeakerMatrix.h"

namespace nv {

// Asks AdjustSpeakerMask about the box's single bit (box 5 tests 1 << 5 = 32); the box is shown
// when that bit survives for this file and output.
bool SpeakerBoxes::BoxShown(int box, int channels, int speakers) {
    // The same rule the playing cue's matrix keeps to.
    return box >= 0 && box < kBoxes && AdjustSpeakerMask(1 << box, channels, speakers) != 0;
}

void SpeakerBoxes::Load(int mask, int channels, int speakers) {
    for (int i = 0; i < kBoxes; ++i) {
        shown_[static_cast<std::size_t>(i)] = BoxShown(i, channels, speakers);
        ticked_[static_cast<std::size_t>(i)] = shown_[static_cast<std::size_t>(i)] && (mask & (1 << i)) != 0;
    }
}

void SpeakerBoxes::SetTicked(int box, bool on) {
    if (box < 0 || box >= kBoxes) return;
    ticked_[static_cast<std::size_t>(box)] = on && shown_[static_cast<std::size_t>(box)];
}

int SpeakerBoxes::Mask() const {
    int mask = 0;
    for (int i = 0; i < kBoxes; ++i)
        if (ticked_[static_cast<std::size_t>(i)]) mask |= 1 << i;
    return mask;
}

QString SpeakerBoxes::ChannelLayout(int channels) {
    switch (channels) {
        case 2:
            return QStringLiteral("Stereo");
        case 4:
            return QStringLiteral("Quadraphonic");
        case 6:
            return QStringLiteral("5.1 Channels");
        case 8:
            return QStringLiteral("7.1 Channels");
        default:
            return QString();
    }
}

}  // namespace nv
