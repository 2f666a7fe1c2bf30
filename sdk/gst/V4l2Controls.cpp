#include "V4l2Controls.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace v4l2controls {

int brightnessFor(int offset, int min, int max)
{
    if (max <= min)
        return min;
    const std::int64_t step = std::clamp(offset, -128, 127) + 128;
    const std::int64_t span = std::int64_t(max) - std::int64_t(min);
    // Rounded to nearest; 64-bit because a control may span the whole int range.
    return int(std::int64_t(min) + (step * span + 127) / 255);
}

int exposureUnitsFor(int exposureUs)
{
    if (exposureUs <= 0)
        return 1;
    const std::int64_t units = (std::int64_t(exposureUs) + 50) / 100;
    return int(std::clamp<std::int64_t>(units, 1, std::numeric_limits<int>::max()));
}

} // namespace v4l2controls
