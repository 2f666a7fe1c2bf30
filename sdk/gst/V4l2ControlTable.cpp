/*
 * Puts the control table interface over an open V4L2 device node by handing each call, with the
 * descriptor, to the v4l2ioctl functions.
 */
#include "V4l2ControlTable.h"

namespace {

class DeviceControlTable : public V4l2ControlTable
{
public:
    explicit DeviceControlTable(int fd) : fd_(fd) { }

    bool list(std::vector<V4l2Control>& controls, QString& why) override
    {
        return v4l2ioctl::list(fd_, controls, why);
    }
    // The reason for a failure is dropped, so a caller cannot tell a control the camera lacks from
    // a node that no longer answers.
    std::optional<V4l2Control> query(std::uint32_t id) override
    {
        V4l2Control control;
        QString why;
        if (!v4l2ioctl::query(fd_, id, control, why))
            return std::nullopt;
        return control;
    }
    bool get(const V4l2Control& control, V4l2ControlValue& value, QString& why) override
    {
        return v4l2ioctl::get(fd_, control, value, why);
    }
    bool set(const V4l2Control& control, const V4l2ControlValue& value, QString& why) override
    {
        return v4l2ioctl::set(fd_, control, value, why);
    }

private:
    int fd_;
};

} // namespace

std::unique_ptr<V4l2ControlTable> deviceControlTable(int fd)
{
    return std::make_unique<DeviceControlTable>(fd);
}
