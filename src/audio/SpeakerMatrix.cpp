/*
 * Turns speaker masks into channel mixing matrices. AdjustSpeakerMask drops routes that the source
 * or the device cannot carry, DefaultStereoMask gives the routing for a mask of 0, and
 * StereoMatrix and MonoMatrix expand a mask into a row-major matrix of 0 and 1 gains.
 */
#include "audio/SpeakerMatrix.h"

#include <algorithm>

namespace nv {

int AdjustSpeakerMask(int mask, int sourceChannels, int deviceSpeakers) {
    int adjusted = 0;
    for (int b = 0; b < 16; ++b) {
        if (!(mask & (1 << b))) continue;
        const int sourcePair = b / 4;
        const int outputPair = b % 4;
        // Example: bit 5 is source pair 1 to output pair 1, kept only with at least 4 source
        // channels and more than 2 device speakers; output pair 0 is always kept.
        const bool sourceExists = sourceChannels > 2 * sourcePair + 1;
        const bool outputExists = outputPair == 0 || deviceSpeakers > 2 * outputPair;
        if (sourceExists && outputExists) adjusted |= 1 << b;
    }
    return adjusted;
}

int DefaultStereoMask(int sourceChannels) {
    return sourceChannels < 3 ? kAllOutputPairsMask : kPairToPairMask;
}

std::vector<float> StereoMatrix(int mask, int sourceChannels, int deviceSpeakers) {
    if (mask == 0) mask = DefaultStereoMask(sourceChannels);
    float m[8][8] = {};
    for (int b = 0; b < 16; ++b) {
        if (!(mask & (1 << b))) continue;
        const int i = b / 4;
        const int j = b % 4;
        // m is indexed [output channel][source channel]: the left of source pair i (channel 2i)
        // feeds output 2j, its right feeds 2j + 1.
        m[2 * j][2 * i] = 1.0f;
        m[2 * j + 1][2 * i + 1] = 1.0f;
    }
    const int rows = std::clamp(deviceSpeakers, 0, 8);
    const int cols = std::max(sourceChannels, 0);
    std::vector<float> out(static_cast<std::size_t>(rows) * cols, 0.0f);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols && c < 8; ++c)
            out[static_cast<std::size_t>(r) * cols + c] = m[r][c];
    return out;
}

std::vector<float> MonoMatrix(int mask, int deviceSpeakers) {
    const int rows = std::clamp(deviceSpeakers, 0, 8);
    std::vector<float> out(rows, 0.0f);
    for (int k = 0; k < rows; ++k)
        if (mask & (1 << (4 + k))) out[k] = 1.0f;
    return out;
}

}  // namespace nv
