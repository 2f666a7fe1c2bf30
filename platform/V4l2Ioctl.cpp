/*
 * Reads and writes the controls of a V4L2 device through ioctl calls on a descriptor that the
 * caller keeps open. list() walks the driver's controls by ascending id, while query() asks for a
 * single one; both turn the kernel's answer into a V4l2Control with controlFrom() and then add its
 * entries with readMenu(). get() and set() take such a control, because its type decides which
 * member of the kernel's value union carries the data. Failures come back as false with a text in
 * why. Where Linux is not the target, stubs with the same signatures report that V4L2 is lacking.
 */
#include "V4l2Ioctl.h"

#if defined(__linux__)

#include <cerrno>
#include <cstring>
#include <limits>

#include <linux/videodev2.h>
#include <sys/ioctl.h>

namespace {

// Bounds against a driver that never ends its list or offers a huge menu.
constexpr int kMaxControls = 1024;
// Counts entries, not the highest index: a menu from 0 to 255 is read, one from 0 to 256 gets no
// entries at all.
constexpr std::int64_t kMaxMenuEntries = 256;
// The longest string control read; longer ones are refused rather than allocated.
constexpr std::int64_t kMaxStringLength = 4096;

// Repeats a call that a signal interrupted, so callers do not see EINTR as a device failure. On
// -1, errno is still that of the last attempt, which callers read straight away.
int xioctl(int fd, unsigned long request, void* arg)
{
    int r = 0;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Takes the size of the kernel's fixed array as a limit, since a name that fills the array may
// have no terminating zero.
QString nameOf(const char* text, std::size_t size)
{
    return QString::fromUtf8(text, qsizetype(strnlen(text, size))).trimmed();
}

// Fills in the entries of a menu or integer menu and leaves other types as they are. A range that
// is negative, reversed or too wide leaves the menu empty, and the control itself is still
// reported.
void readMenu(int fd, V4l2Control& control)
{
    if (control.type != V4l2Control::Type::Menu && control.type != V4l2Control::Type::IntegerMenu)
        return;
    // The first two tests must come before the subtraction: with min at least 0 and max not below
    // it, the difference cannot overflow.
    if (control.min < 0 || control.max < control.min
        || control.max - control.min >= kMaxMenuEntries)
        return;
    for (std::int64_t i = control.min; i <= control.max; ++i) {
        v4l2_querymenu m {};
        m.id = control.id;
        m.index = std::uint32_t(i);
        // An index the driver skips answers EINVAL: menus may have gaps.
        if (xioctl(fd, VIDIOC_QUERYMENU, &m) != 0)
            continue;
        // The kernel keeps name and value in one union, so the control's type decides which of
        // them is valid. The driver's index is stored with the entry because gaps make the
        // position in the vector differ from it: indices 0, 1 and 3 land at positions 0, 1 and 2.
        control.menu.push_back({i,
                                control.type == V4l2Control::Type::Menu
                                    ? nameOf(reinterpret_cast<const char*>(m.name), sizeof m.name)
                                    : QString::number(qint64(m.value))});
    }
}

// Tests just the sign of the descriptor; one that is stale or belongs to something else fails
// later, in the ioctl itself.
bool usable(int fd, QString& why)
{
    if (fd >= 0)
        return true;
    why = QStringLiteral("the camera's device node is not open");
    return false;
}

} // namespace

namespace v4l2ioctl {

std::optional<V4l2Control> controlFrom(const v4l2_query_ext_ctrl& q)
{
    V4l2Control c;
    switch (q.type) {
    case V4L2_CTRL_TYPE_INTEGER:
        c.type = V4l2Control::Type::Integer;
        break;
    case V4L2_CTRL_TYPE_BOOLEAN:
        c.type = V4l2Control::Type::Boolean;
        break;
    case V4L2_CTRL_TYPE_MENU:
        c.type = V4l2Control::Type::Menu;
        break;
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        c.type = V4l2Control::Type::IntegerMenu;
        break;
    case V4L2_CTRL_TYPE_BUTTON:
        c.type = V4l2Control::Type::Button;
        break;
    case V4L2_CTRL_TYPE_INTEGER64:
        c.type = V4l2Control::Type::Integer64;
        break;
    case V4L2_CTRL_TYPE_STRING:
        c.type = V4l2Control::Type::String;
        break;
    case V4L2_CTRL_TYPE_CTRL_CLASS:
        c.type = V4l2Control::Type::Class;
        break;
    case V4L2_CTRL_TYPE_BITMASK:
        c.type = V4l2Control::Type::Bitmask;
        break;
    default:
        return std::nullopt;
    }
    // Arrays of any type carry a payload the window cannot show.
    if (q.nr_of_dims > 0 || (c.type != V4l2Control::Type::String && q.elems > 1))
        return std::nullopt;
    c.id = q.id;
    c.name = nameOf(q.name, sizeof q.name);
    c.min = q.minimum;
    c.max = q.maximum;
    // The kernel's step is unsigned 64-bit and ours is signed, so a step above the signed maximum
    // is capped instead of turning negative.
    c.step = q.step > std::uint64_t(std::numeric_limits<std::int64_t>::max())
        ? std::numeric_limits<std::int64_t>::max()
        : std::int64_t(q.step);
    c.defaultValue = q.default_value;
    const struct
    {
        std::uint32_t kernel;
        V4l2Control::Flag own;
    } flags[] = {
        {V4L2_CTRL_FLAG_DISABLED, V4l2Control::Disabled},
        {V4L2_CTRL_FLAG_GRABBED, V4l2Control::Grabbed},
        {V4L2_CTRL_FLAG_READ_ONLY, V4l2Control::ReadOnly},
        {V4L2_CTRL_FLAG_INACTIVE, V4l2Control::Inactive},
        {V4L2_CTRL_FLAG_VOLATILE, V4l2Control::Volatile},
        {V4L2_CTRL_FLAG_WRITE_ONLY, V4l2Control::WriteOnly},
    };
    // Translates bit by bit because the two sets differ: the kernel's inactive bit is 0x10, ours
    // is 1 << 3, that is 8. Kernel flags without a row in the table are dropped.
    for (const auto& f : flags) {
        if (q.flags & f.kernel)
            c.flags |= f.own;
    }
    return c;
}

bool list(int fd, std::vector<V4l2Control>& controls, QString& why)
{
    controls.clear();
    if (!usable(fd, why))
        return false;
    // The id of the last control answered. With the two NEXT flags set, the driver returns the
    // first control above it, so 0 starts at the beginning.
    std::uint32_t after = 0;
    for (int n = 0; n < kMaxControls; ++n) {
        v4l2_query_ext_ctrl q {};
        q.id = after | V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
        if (xioctl(fd, VIDIOC_QUERY_EXT_CTRL, &q) != 0) {
            // EINVAL ends the list; anything else is the device failing.
            if (errno == EINVAL)
                return true;
            // Controls gathered before the failure stay in the vector, so a caller that gets false
            // may still hold a partial list.
            why = reason(errno);
            return false;
        }
        // A driver that does not move on would loop for ever.
        if (q.id <= after)
            return true;
        // Must advance before the control is judged; otherwise a skipped control would be asked
        // for again, and the loop would end early at the test above.
        after = q.id;
        std::optional<V4l2Control> control = controlFrom(q);
        if (!control)
            continue;
        readMenu(fd, *control);
        controls.push_back(std::move(*control));
    }
    return true;
}

bool query(int fd, std::uint32_t id, V4l2Control& control, QString& why)
{
    if (!usable(fd, why))
        return false;
    v4l2_query_ext_ctrl q {};
    // Without the NEXT flags the driver has to match this id exactly.
    q.id = id;
    if (xioctl(fd, VIDIOC_QUERY_EXT_CTRL, &q) != 0) {
        why = reason(errno);
        return false;
    }
    std::optional<V4l2Control> c = controlFrom(q);
    if (!c) {
        why = QStringLiteral("a control of a type not shown");
        return false;
    }
    readMenu(fd, *c);
    // The caller's control is replaced at this point and not earlier, so a failed query leaves it
    // as it was.
    control = std::move(*c);
    return true;
}

bool get(int fd, const V4l2Control& control, V4l2ControlValue& value, QString& why)
{
    if (!usable(fd, why))
        return false;
    v4l2_ext_control c {};
    c.id = control.id;
    QByteArray text;
    if (control.type == V4l2Control::Type::String) {
        if (control.max < 0 || control.max > kMaxStringLength) {
            why = QStringLiteral("a string of up to %1 characters is not read").arg(control.max);
            return false;
        }
        // The maximum length excludes the terminating zero, hence one byte more: a control of at
        // most 32 characters gets a 33-byte buffer. The kernel writes straight into this array, so
        // it must not be resized before the call.
        text.fill('\0', qsizetype(control.max) + 1);
        c.size = std::uint32_t(text.size());
        c.string = text.data();
    }
    v4l2_ext_controls cs {};
    cs.which = V4L2_CTRL_WHICH_CUR_VAL;
    cs.count = 1;
    cs.controls = &c;
    if (xioctl(fd, VIDIOC_G_EXT_CTRLS, &cs) != 0) {
        why = reason(errno);
        return false;
    }
    if (control.type == V4l2Control::Type::String)
        value.text = QString::fromUtf8(
            text.constData(), qsizetype(strnlen(text.constData(), std::size_t(text.size()))));
    else if (control.type == V4l2Control::Type::Integer64)
        value.number = c.value64;
    else
        value.number = c.value;
    return true;
}

bool set(int fd, const V4l2Control& control, const V4l2ControlValue& value, QString& why)
{
    if (!usable(fd, why))
        return false;
    v4l2_ext_control c {};
    c.id = control.id;
    QByteArray text;
    if (control.type == V4l2Control::Type::String) {
        text = value.text.toUtf8();
        // The zero goes in before size and data are taken, since appending may move the buffer and
        // the size passed on has to include it.
        text.append('\0');
        c.size = std::uint32_t(text.size());
        c.string = text.data();
    } else if (control.type == V4l2Control::Type::Integer64) {
        c.value64 = value.number;
    } else {
        // These types travel as 32 bits. Without this test 3000000000 would be cast to -1294967296
        // and sent to the driver; instead it fails with the system's text for ERANGE, and the
        // device is not called.
        if (value.number < std::numeric_limits<std::int32_t>::min()
            || value.number > std::numeric_limits<std::int32_t>::max()) {
            why = reason(ERANGE);
            return false;
        }
        c.value = std::int32_t(value.number);
    }
    v4l2_ext_controls cs {};
    cs.which = V4L2_CTRL_WHICH_CUR_VAL;
    cs.count = 1;
    cs.controls = &c;
    if (xioctl(fd, VIDIOC_S_EXT_CTRLS, &cs) != 0) {
        why = reason(errno);
        return false;
    }
    return true;
}

} // namespace v4l2ioctl

#else

namespace {

// Returns false so that each stub can set the reason and fail in a single statement.
bool unsupported(QString& why)
{
    why = QStringLiteral("camera controls are reached through V4L2, which this system lacks");
    return false;
}

} // namespace

namespace v4l2ioctl {

bool list(int, std::vector<V4l2Control>& controls, QString& why)
{
    // Emptied here as well, so that a caller's earlier list does not outlive a failed call on
    // either kind of system.
    controls.clear();
    return unsupported(why);
}

bool query(int, std::uint32_t, V4l2Control&, QString& why)
{
    return unsupported(why);
}

bool get(int, const V4l2Control&, V4l2ControlValue&, QString& why)
{
    return unsupported(why);
}

bool set(int, const V4l2Control&, const V4l2ControlValue&, QString& why)
{
    return unsupported(why);
}

} // namespace v4l2ioctl

#endif
