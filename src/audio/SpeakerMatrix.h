#pragma once
// A cue's speaker mask turned into the mixing matrix of its channel (rows = device outputs,
// columns = source channels).
//
// Stereo masks use bits 0..15: bit b sends source pair b div 4 to output pair b mod 4, left to
// left and right to right. Mono masks use bits 4..11: bit 4 + k sends the mono signal to output k.
#include <vector>

namespace nv {

inline constexpr int kAllOutputPairsMask = 15;  // source pair 0 to every output pair
inline constexpr int kPairToPairMask = 0x8421;  // source pair k to output pair k

// Keeps the bits whose source pair exists in a source of `sourceChannels` channels and whose
// output pair exists on a device with `deviceSpeakers` outputs.
int AdjustSpeakerMask(int mask, int sourceChannels, int deviceSpeakers);

// The default a stereo cue without routing gets: everything to every pair for up to two channels,
// pair to pair for surround sources.
int DefaultStereoMask(int sourceChannels);

// min(deviceSpeakers, 8) rows x sourceChannels columns, row by row. A mask of 0 takes the default.
std::vector<float> StereoMatrix(int mask, int sourceChannels, int deviceSpeakers);

// min(deviceSpeakers, 8) rows x 1 column.
std::vector<float> MonoMatrix(int mask, int deviceSpeakers);

}  // namespace nv
