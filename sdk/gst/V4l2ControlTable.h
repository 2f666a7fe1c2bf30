#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "platform/V4l2Ioctl.h"

// The controls of one V4L2 camera, read and set beside its stream. The tests stand in for a
// camera with a table of their own; the board's is deviceControlTable() on the camera's node.
class V4l2ControlTable
{
public:
    virtual ~V4l2ControlTable() = default;

    // Every control the camera offers, in its order, classes included; false with the reason
    // when the camera cannot be asked.
    virtual bool list(std::vector<V4l2Control>& controls, QString& why) = 0;
    // The control as it is now; nothing when the camera lacks it.
    virtual std::optional<V4l2Control> query(std::uint32_t id) = 0;
    virtual bool get(const V4l2Control& control, V4l2ControlValue& value, QString& why) = 0;
    // false with the driver's reason when the camera refuses.
    virtual bool set(const V4l2Control& control, const V4l2ControlValue& value, QString& why) = 0;
};

// The table of the V4L2 device node fd, open for a capture element that keeps it open while the
// table is used (fd is borrowed).
std::unique_ptr<V4l2ControlTable> deviceControlTable(int fd);
