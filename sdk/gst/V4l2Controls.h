#pragma once

// How the board's offset and exposure settings map onto a V4L2 camera's controls.
namespace v4l2controls {

// The brightness control's value for an offset of -128..127, spread linearly over the control's
// own range min..max (offsets outside -128..127 are clamped).
int brightnessFor(int offset, int min, int max);

// The absolute exposure control's value for an exposure time: V4L2 counts in 100 us, at least 1.
int exposureUnitsFor(int exposureUs);

} // namespace v4l2controls
