#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

// One control of a V4L2 device (brightness, exposure, a white-balance mode...), as its driver
// describes it. The flags are this program's own, not the kernel's bits.
struct V4l2Control
{
    enum class Type {
        Integer,
        Boolean,
        Menu,
        IntegerMenu,
        Button,
        Integer64,
        String,
        Class,
        Bitmask
    };
    enum Flag : std::uint32_t {
        Disabled = 1u << 0, // not offered at all
        Grabbed = 1u << 1, // held by the stream, cannot change now
        ReadOnly = 1u << 2,
        Inactive = 1u << 3, // another control decides it now (an automatic mode)
        Volatile = 1u << 4, // changes by itself
        WriteOnly = 1u << 5,
    };
    // A menu entry: its index, and its name (for an integer menu, its value as text).
    struct MenuEntry
    {
        std::int64_t index = 0;
        QString name;
    };

    std::uint32_t id = 0;
    QString name;
    Type type = Type::Integer;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t step = 1;
    std::int64_t defaultValue = 0;
    std::uint32_t flags = 0;
    std::vector<MenuEntry> menu; // entries the driver names; gaps between indices are normal

    bool has(Flag flag) const { return (flags & flag) != 0; }
    // The control class it belongs to ("User Controls", "Camera Controls"): the id's class bits.
    std::uint32_t classId() const { return id & 0x0fff0000u; }
};

// A control's value: a number for every type but String, whose text is in text.
struct V4l2ControlValue
{
    std::int64_t number = 0;
    QString text;
};

// The control calls of a V4L2 device node opened by someone else (fd is borrowed). Every failure
// gives the system's reason for the call's error ("Invalid argument", "Device or resource busy").
// On systems without V4L2 every call fails with a reason that says so.
namespace v4l2ioctl {

// Every control but compound and array ones, in the driver's order, menus with their entries.
bool list(int fd, std::vector<V4l2Control>& controls, QString& why);
// The control with this id as it is now (its flags change, for example when an automatic mode
// is switched); false when the device lacks it.
bool query(int fd, std::uint32_t id, V4l2Control& control, QString& why);
bool get(int fd, const V4l2Control& control, V4l2ControlValue& value, QString& why);
bool set(int fd, const V4l2Control& control, const V4l2ControlValue& value, QString& why);

} // namespace v4l2ioctl

#if defined(__linux__)
struct v4l2_query_ext_ctrl;

namespace v4l2ioctl {

// The control a query answer describes, menu entries not yet read; nothing for a type shown
// nowhere (compound, array or unknown types).
std::optional<V4l2Control> controlFrom(const v4l2_query_ext_ctrl& query);

} // namespace v4l2ioctl
#endif
