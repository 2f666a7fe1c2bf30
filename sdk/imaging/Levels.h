#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/// Brightness of a captured page: exposure gain and black level.
namespace levels {

/// Gain in 1/256 steps for an exposure time: kUnityExposureUs gives 256 (unity).
constexpr int kUnityExposureUs = 5000;
int exposureGainQ8(int exposureUs);

/// Each pixel becomes clamp(round(p * gainQ8 / 256) + offset, 0, 255). gainQ8 is 0..65536.
void applyGainOffset(std::uint8_t* pixels, std::size_t n, int gainQ8, int offset);

/// A level for each of the 256 levels: what a pixel of level v becomes, as map[v].
using LevelMap = std::array<std::uint8_t, 256>;

/// Every level to itself.
const LevelMap& identity();

} // namespace levels
