#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <QString>

#include "sdk/gst/V4l2ControlTable.h"

// A V4L2 camera's controls as the tests choose them, in place of a device node. The camera's
// state is shared, so that a test still sees it after the table went to the board: the values,
// the reasons the driver gives for refusing a control, and every set that reached the "driver".
class FakeV4l2Controls : public V4l2ControlTable
{
public:
    struct Camera
    {
        std::vector<V4l2Control> controls;
        std::map<std::uint32_t, V4l2ControlValue> values;
        std::map<std::uint32_t, QString> refusals; // set() fails with this reason
        std::vector<std::pair<std::uint32_t, V4l2ControlValue>> sets;
        QString listFailure; // list() fails with this reason
    };

    explicit FakeV4l2Controls(std::shared_ptr<Camera> camera) : camera_(std::move(camera)) { }

    bool list(std::vector<V4l2Control>& controls, QString& why) override
    {
        if (!camera_->listFailure.isEmpty()) {
            why = camera_->listFailure;
            return false;
        }
        controls = camera_->controls;
        return true;
    }
    std::optional<V4l2Control> query(std::uint32_t id) override
    {
        for (const V4l2Control& c : camera_->controls) {
            if (c.id == id)
                return c;
        }
        return std::nullopt;
    }
    bool get(const V4l2Control& control, V4l2ControlValue& value, QString& why) override
    {
        const auto it = camera_->values.find(control.id);
        if (it == camera_->values.end()) {
            why = QStringLiteral("Permission denied");
            return false;
        }
        value = it->second;
        return true;
    }
    bool set(const V4l2Control& control, const V4l2ControlValue& value, QString& why) override
    {
        const auto refused = camera_->refusals.find(control.id);
        if (refused != camera_->refusals.end()) {
            why = refused->second;
            return false;
        }
        camera_->sets.emplace_back(control.id, value);
        if (control.type != V4l2Control::Type::Button)
            camera_->values[control.id] = value;
        return true;
    }

    // A webcam's usual controls, with the kernel's ids: brightness in steps of 2, contrast, a
    // white-balance mode with the temperature it makes inactive, a power-line menu, a gain the
    // driver refuses as busy while streaming, a read-only pixel rate (of a class listed without
    // its class control), an exposure, a button, and a disabled control that is never shown.
    static std::shared_ptr<Camera> webcam()
    {
        using T = V4l2Control::Type;
        auto camera = std::make_shared<Camera>();
        auto add = [&](std::uint32_t id, const char* name, T type, std::int64_t min,
                       std::int64_t max, std::int64_t step, std::int64_t value,
                       std::uint32_t flags = 0, std::vector<V4l2Control::MenuEntry> menu = {}) {
            V4l2Control c;
            c.id = id;
            c.name = QLatin1String(name);
            c.type = type;
            c.min = min;
            c.max = max;
            c.step = step;
            c.defaultValue = value;
            c.flags = flags;
            c.menu = std::move(menu);
            camera->controls.push_back(c);
            if (type != T::Button && type != T::Class)
                camera->values[id] = V4l2ControlValue {value, {}};
        };
        add(kUserClass, "User Controls", T::Class, 0, 0, 0, 0);
        add(kBrightness, "Brightness", T::Integer, -64, 64, 2, 0);
        add(kContrast, "Contrast", T::Integer, 0, 100, 1, 32);
        add(kAutoWhiteBalance, "White Balance, Automatic", T::Boolean, 0, 1, 1, 1);
        add(kGain, "Gain", T::Integer, 0, 255, 1, 10);
        add(kPowerLine, "Power Line Frequency", T::Menu, 0, 2, 1, 1, 0,
            {{0, QStringLiteral("Disabled")},
             {1, QStringLiteral("50 Hz")},
             {2, QStringLiteral("60 Hz")}});
        add(kWhiteBalanceTemperature, "White Balance Temperature", T::Integer, 2800, 6500, 10, 4600,
            V4l2Control::Inactive);
        add(kHue, "Hue", T::Integer, -180, 180, 1, 0, V4l2Control::Disabled);
        add(kCameraClass, "Camera Controls", T::Class, 0, 0, 0, 0);
        add(kExposure, "Exposure Time, Absolute", T::Integer, 1, 5000, 1, 156);
        add(kPanReset, "Pan, Reset", T::Button, 0, 0, 0, 0);
        add(kPixelRate, "Pixel Rate", T::Integer64, 1, 8'000'000'000, 1, 6'000'000'000,
            V4l2Control::ReadOnly);
        camera->refusals[kGain] = QStringLiteral("Device or resource busy");
        return camera;
    }

    static constexpr std::uint32_t kUserClass = 0x00980001;
    static constexpr std::uint32_t kBrightness = 0x00980900;
    static constexpr std::uint32_t kContrast = 0x00980901;
    static constexpr std::uint32_t kHue = 0x00980903;
    static constexpr std::uint32_t kAutoWhiteBalance = 0x0098090c;
    static constexpr std::uint32_t kGain = 0x00980913;
    static constexpr std::uint32_t kPowerLine = 0x00980918;
    static constexpr std::uint32_t kWhiteBalanceTemperature = 0x0098091a;
    static constexpr std::uint32_t kCameraClass = 0x009a0001;
    static constexpr std::uint32_t kExposure = 0x009a0902;
    static constexpr std::uint32_t kPanReset = 0x009a0906;
    static constexpr std::uint32_t kPixelRate = 0x009f0902;

private:
    std::shared_ptr<Camera> camera_;
};
