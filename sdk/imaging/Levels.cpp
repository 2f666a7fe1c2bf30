/*
 * Fixed-point brightness: an exposure time becomes a gain in 1/256 steps, and a gain with an
 * offset is applied to pixels in place.
 */
#include "Levels.h"

#include <algorithm>

namespace levels {

int exposureGainQ8(int exposureUs)
{
    const long long q
        = (std::max(0LL, (long long)exposureUs) * 256 + kUnityExposureUs / 2) / kUnityExposureUs;
    // The cap is a 256-fold gain, so 255 * 65536 stays well inside int when applyGainOffset
    // multiplies.
    return int(std::min(q, 65536LL));
}

void applyGainOffset(std::uint8_t* pixels, std::size_t n, int gainQ8, int offset)
{
    // Rounded to nearest: 128 is half of the 1/256 step.
    const int bias = 128 + offset * 256;
    for (std::size_t i = 0; i < n; ++i) {
        const int v = (int(pixels[i]) * gainQ8 + bias) >> 8;
        pixels[i] = std::uint8_t(std::clamp(v, 0, 255));
    }
}

const LevelMap& identity()
{
    static const LevelMap map = [] {
        LevelMap m {};
        for (std::size_t v = 0; v < m.size(); ++v)
            m[v] = std::uint8_t(v);
        return m;
    }();
    return map;
}

} // namespace levels
