#pragma once
// The one DMX universe the show drives: 513 channel values, all 0 at start. Channel c (1..513) is
// byte c - 1. Art-Net carries the first 512; the USB interface gets all 513.
#include <array>
#include <cstdint>

namespace nv {

inline constexpr int kDmxChannels = 513;
using DmxUniverse = std::array<std::uint8_t, kDmxChannels>;

}  // namespace nv
