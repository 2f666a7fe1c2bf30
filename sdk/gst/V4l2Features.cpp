/*
 * Shows a camera's controls as a tree of named, typed features and turns text back into control
 * values. tree() lists the table and records in known_ which control id and category each name
 * stands for; read(), write() and execute() look names up there, listing first when it is empty,
 * then query the control afresh, because its flags may have changed since. The functions of the
 * v4l2features namespace translate between controls, features and text without touching the
 * camera. Without a table, reads give nothing and changes are refused as in a closed session.
 */
#include "V4l2Features.h"

#include <set>

#include "platform/Logging.h"
#include "sdk/gst/LiveLogging.h"

namespace v4l2features {

namespace {

// id is a control id with just its class bits, the form className() is asked for.
struct ClassRow
{
    std::uint32_t id;
    const char* name;
};

// The classes a camera commonly has, by the kernel's class bits.
constexpr ClassRow kClasses[] = {
    {0x00980000u, "User Controls"},
    {0x00990000u, "Codec Controls"},
    {0x009a0000u, "Camera Controls"},
    {0x009c0000u, "Flash Controls"},
    {0x009d0000u, "JPEG Compression Controls"},
    {0x009e0000u, "Image Source Controls"},
    {0x009f0000u, "Image Processing Controls"},
};

// The order of the tests decides when several flags are set: inactive wins over everything else. A
// button that is read-only or grabbed becomes not available instead of read-only, since it has no
// value to read.
FeatureAccess accessOf(const V4l2Control& c)
{
    if (c.has(V4l2Control::Inactive))
        return FeatureAccess::NotAvailable;
    if (c.has(V4l2Control::ReadOnly) || c.has(V4l2Control::Grabbed))
        return c.type == V4l2Control::Type::Button ? FeatureAccess::NotAvailable
                                                   : FeatureAccess::ReadOnly;
    if (c.has(V4l2Control::WriteOnly) || c.type == V4l2Control::Type::Button)
        return FeatureAccess::WriteOnly;
    return FeatureAccess::ReadWrite;
}

// The text shown for a value, and for a menu also the text valueFor() takes back: the entry's
// name, not its number.
QString textOf(const V4l2Control& c, const V4l2ControlValue& v)
{
    switch (c.type) {
    case V4l2Control::Type::Boolean:
        return v.number ? QStringLiteral("true") : QStringLiteral("false");
    case V4l2Control::Type::Menu:
    case V4l2Control::Type::IntegerMenu:
        // Compared by the entry's own index, not its place in the list, as a menu may skip
        // indexes. A value without an entry is shown as a number.
        for (const V4l2Control::MenuEntry& entry : c.menu) {
            if (entry.index == v.number)
                return entry.name;
        }
        return QString::number(v.number);
    case V4l2Control::Type::String:
        return v.text;
    case V4l2Control::Type::Button:
    case V4l2Control::Type::Class:
        return {};
    case V4l2Control::Type::Integer:
    case V4l2Control::Type::Integer64:
    case V4l2Control::Type::Bitmask:
        break;
    }
    return QString::number(v.number);
}

} // namespace

// Makes a lower-case key of letters and digits: "White Balance, Auto" becomes
// "white_balance_auto". Different names can give the same key; tree() sorts that out.
QString keyName(const QString& controlName)
{
    QString key;
    bool gap = false;
    for (const QChar ch : controlName) {
        if (ch.isLetterOrNumber()) {
            // The underscore is added when the next letter or digit arrives, so a run such as ", "
            // gives one, and leading or trailing punctuation gives none.
            if (gap && !key.isEmpty())
                key += u'_';
            key += ch.toLower();
            gap = false;
        } else {
            gap = true;
        }
    }
    return key;
}

QString className(std::uint32_t classId)
{
    for (const ClassRow& row : kClasses) {
        if (row.id == classId)
            return QLatin1String(row.name);
    }
    // Eight hexadecimal digits with leading zeros, so class 0x00a30000 gives "Controls
    // 0x00a30000".
    return QStringLiteral("Controls 0x%1").arg(classId, 8, 16, QLatin1Char('0'));
}

// Builds the feature from what it is handed and asks the camera nothing. Without a value the
// feature's value is left unset, as for a button or a control that could not be read. The name is
// the plain key; making it unique is up to the caller.
CameraFeature featureOf(const V4l2Control& c, const QString& category,
                        const std::optional<V4l2ControlValue>& value)
{
    CameraFeature f;
    f.access = accessOf(c);
    // A class is a heading: it keeps its name as written instead of a key and has no category,
    // description or value.
    if (c.type == V4l2Control::Type::Class) {
        f.name = c.name;
        f.displayName = c.name;
        f.type = FeatureType::Category;
        return f;
    }
    f.name = keyName(c.name);
    f.displayName = c.name;
    f.category = QStringList(category);
    f.description = QStringLiteral("control 0x%1").arg(c.id, 8, 16, QLatin1Char('0'));
    if (value)
        f.value = textOf(c, *value);
    switch (c.type) {
    case V4l2Control::Type::Integer:
    case V4l2Control::Type::Integer64:
    case V4l2Control::Type::Bitmask:
        f.type = FeatureType::Integer;
        // A bitmask counts from 0 whatever its min says and gets no increment, because valueFor()
        // checks its bits and not its steps.
        f.min = double(c.type == V4l2Control::Type::Bitmask ? 0 : c.min);
        f.max = double(c.max);
        // A step of 0 or less is shown as 1.
        if (c.type != V4l2Control::Type::Bitmask)
            f.increment = double(std::max<std::int64_t>(c.step, 1));
        f.description += QStringLiteral(", default %1").arg(c.defaultValue);
        break;
    case V4l2Control::Type::Boolean:
        f.type = FeatureType::Boolean;
        f.description
            += QStringLiteral(", default %1")
                   .arg(c.defaultValue ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case V4l2Control::Type::Menu:
    case V4l2Control::Type::IntegerMenu:
        f.type = FeatureType::Enumeration;
        for (const V4l2Control::MenuEntry& entry : c.menu)
            f.entries << entry.name;
        // The default of a menu is an index; passing it through textOf() shows the entry's name
        // instead.
        f.description
            += QStringLiteral(", default %1").arg(textOf(c, V4l2ControlValue {c.defaultValue, {}}));
        break;
    case V4l2Control::Type::Button:
        f.type = FeatureType::Command;
        break;
    case V4l2Control::Type::String:
        f.type = FeatureType::String;
        f.description += QStringLiteral(", %1 to %2 characters").arg(c.min).arg(c.max);
        break;
    case V4l2Control::Type::Class:
        break;
    }
    if (c.has(V4l2Control::Volatile))
        f.description += QStringLiteral(", changes by itself");
    if (c.has(V4l2Control::Inactive))
        f.description += QStringLiteral(", inactive now");
    return f;
}

// Checks text against the control's type, flags and limits before anything goes to the camera. On
// refusal value is untouched and why starts with the control's key. A write-only control is
// accepted, since only reading it is barred.
bool valueFor(const V4l2Control& c, const QString& text, V4l2ControlValue& value, QString& why)
{
    const QString name = keyName(c.name);
    const QString t = text.trimmed();
    auto refuse = [&](const QString& what) {
        why = QStringLiteral("%1: %2").arg(name, what);
        return false;
    };
    if (c.type == V4l2Control::Type::Class)
        return refuse(QStringLiteral("a category has no value"));
    if (c.type == V4l2Control::Type::Button)
        return refuse(QStringLiteral("a button is run, not written"));
    // Tested ahead of read-only and grabbed, so that a control with several flags gets the reason
    // that tells the user what to change.
    if (c.has(V4l2Control::Inactive))
        return refuse(QStringLiteral("inactive now: another control (an automatic mode) sets it"));
    if (c.has(V4l2Control::ReadOnly))
        return refuse(QStringLiteral("read-only"));
    if (c.has(V4l2Control::Grabbed))
        return refuse(QStringLiteral("held by the stream now"));
    switch (c.type) {
    case V4l2Control::Type::Integer:
    case V4l2Control::Type::Integer64:
    case V4l2Control::Type::Bitmask: {
        bool ok = false;
        // Decimal only, for bitmasks too: "0x3" is refused as not a whole number.
        const qint64 v = t.toLongLong(&ok);
        if (!ok)
            return refuse(QStringLiteral("'%1' is not a whole number").arg(t));
        if (c.type == V4l2Control::Type::Bitmask) {
            // With a mask of 5 (binary 101), 4 passes and 6 is refused for its middle bit.
            // Negative numbers go first, as their sign bit would turn into a high mask bit.
            if (v < 0 || (quint64(v) & ~quint64(c.max)) != 0)
                return refuse(QStringLiteral("%1 has bits outside the mask 0x%2")
                                  .arg(t)
                                  .arg(quint64(c.max), 0, 16));
        } else {
            // Has to come before the step check, whose unsigned difference is the true distance
            // from min only when v is not below it. With min 2800 and step 10, 4600 is 1800 away
            // and passes, 4605 leaves a rest of 5 and is refused.
            if (v < c.min || v > c.max)
                return refuse(
                    QStringLiteral("%1 is out of range (%2..%3)").arg(t).arg(c.min).arg(c.max));
            // Computed as unsigned: the span of a 64-bit control may not fit a signed value.
            if (c.step > 1 && (quint64(v) - quint64(c.min)) % quint64(c.step) != 0)
                return refuse(QStringLiteral("%1 is not on the steps of %2 from %3")
                                  .arg(t)
                                  .arg(c.step)
                                  .arg(c.min));
        }
        value.number = v;
        return true;
    }
    case V4l2Control::Type::Boolean:
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
            value.number = 1;
        else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
                 || t == QLatin1String("0"))
            value.number = 0;
        else
            return refuse(QStringLiteral("'%1' is neither true nor false").arg(t));
        return true;
    case V4l2Control::Type::Menu:
    case V4l2Control::Type::IntegerMenu: {
        QStringList names;
        for (const V4l2Control::MenuEntry& entry : c.menu) {
            // Entries are taken by name, in either case; of two entries with the same name the
            // first wins.
            if (entry.name.compare(t, Qt::CaseInsensitive) == 0) {
                value.number = entry.index;
                return true;
            }
            names << entry.name;
        }
        return refuse(QStringLiteral("no entry %1; it offers %2").arg(t, names.join(", ")));
    }
    case V4l2Control::Type::String:
        // Uses the text untrimmed, since spaces at either end may be part of the string and count
        // towards its length.
        if (text.size() < c.min || text.size() > c.max)
            return refuse(QStringLiteral("%1 characters, it takes %2 to %3")
                              .arg(text.size())
                              .arg(c.min)
                              .arg(c.max));
        value.text = text;
        return true;
    case V4l2Control::Type::Button:
    case V4l2Control::Type::Class:
        break;
    }
    return refuse(QStringLiteral("cannot be written"));
}

} // namespace v4l2features

// Takes the table over. It may be null: the calls that need it then report a closed session or
// give nothing.
V4l2Features::V4l2Features(std::unique_ptr<V4l2ControlTable> table, QString label)
    : table_(std::move(table)), label_(std::move(label))
{ }

// Expects a table; tree() and read() check for one before they call. A failed read is not
// reported: the feature simply appears without a value.
std::optional<V4l2ControlValue> V4l2Features::valueOf(const V4l2Control& control)
{
    if (control.type == V4l2Control::Type::Button || control.type == V4l2Control::Type::Class
        || control.has(V4l2Control::WriteOnly))
        return std::nullopt;
    V4l2ControlValue value;
    QString why;
    if (!table_->get(control, value, why))
        return std::nullopt;
    return value;
}

// Builds the nodes in the camera's order, each class ahead of its controls, and renews known_
// along the way. A control that appears later is unknown to the other calls until this runs again.
std::vector<CameraFeature> V4l2Features::tree()
{
    std::vector<CameraFeature> nodes;
    // Cleared before anything can fail, so that a failed listing leaves no stale names and the
    // next lookup by name lists again.
    known_.clear();
    if (!table_)
        return nodes;
    std::vector<V4l2Control> controls;
    QString why;
    if (!table_->list(controls, why)) {
        qCWarning(lcSdkLive).noquote() << qellog::oneLine(
            QStringLiteral("live video: %1: the controls cannot be listed: %2").arg(label_, why));
        return nodes;
    }
    std::map<std::uint32_t, QString> classes;
    // Kept by name while classes is kept by id: two classes of the same name share one node.
    std::set<QString> shownClasses;
    for (const V4l2Control& control : controls) {
        if (control.has(V4l2Control::Disabled))
            continue;
        if (control.type == V4l2Control::Type::Class) {
            classes[control.classId()] = control.name;
            if (shownClasses.insert(control.name).second)
                nodes.push_back(v4l2features::featureOf(control, {}, std::nullopt));
            continue;
        }
        auto it = classes.find(control.classId());
        if (it == classes.end()) {
            // A class listed without its own control still gets its node, before its members.
            V4l2Control node;
            // V4L2 numbers a class's own control as the class bits plus 1, so the made-up node
            // gets the id a real one would have.
            node.id = control.classId() | 1u;
            node.type = V4l2Control::Type::Class;
            node.name = v4l2features::className(control.classId());
            it = classes.emplace(control.classId(), node.name).first;
            if (shownClasses.insert(node.name).second)
                nodes.push_back(v4l2features::featureOf(node, {}, std::nullopt));
        }
        CameraFeature feature = v4l2features::featureOf(control, it->second, valueOf(control));
        // Two controls of one name keep apart by the second's id.
        if (known_.count(feature.name))
            feature.name += QStringLiteral("_%1").arg(control.id, 8, 16, QLatin1Char('0'));
        known_[feature.name] = Known {control.id, it->second};
        nodes.push_back(std::move(feature));
    }
    return nodes;
}

// The common start of write() and execute(): finds the name and asks the camera for the control's
// present state. A failure is logged and put in why by refuse(), so the callers just return false.
std::optional<V4l2Control> V4l2Features::control(const QString& name, QString& why)
{
    if (!table_) {
        refuse(QStringLiteral("%1: the session is closed").arg(name), why);
        return std::nullopt;
    }
    if (known_.empty())
        tree();
    const auto it = known_.find(name);
    // The list only supplies the id; type, flags and limits come from this query, as setting one
    // control may make another inactive.
    std::optional<V4l2Control> c = it == known_.end() ? std::nullopt : table_->query(it->second.id);
    if (!c || c->has(V4l2Control::Disabled)) {
        refuse(QStringLiteral("%1: the camera has no such control").arg(name), why);
        return std::nullopt;
    }
    return c;
}

// Unlike control(), this stays silent when a name is unknown or the control is gone, and the
// caller gets nothing.
std::optional<CameraFeature> V4l2Features::read(const QString& name)
{
    if (!table_)
        return std::nullopt;
    if (known_.empty())
        tree();
    const auto it = known_.find(name);
    if (it == known_.end())
        return std::nullopt;
    const std::optional<V4l2Control> c = table_->query(it->second.id);
    if (!c || c->has(V4l2Control::Disabled))
        return std::nullopt;
    CameraFeature feature = v4l2features::featureOf(*c, it->second.category, valueOf(*c));
    // featureOf() gives the plain key, without the id that tree() may have added, so the name
    // asked for is put back.
    feature.name = name;
    return feature;
}

// Returns false so that a caller can log, set why and leave in one statement.
bool V4l2Features::refuse(const QString& what, QString& why) const
{
    why = what;
    qCWarning(lcSdkLive).noquote()
        << qellog::oneLine(QStringLiteral("live video: %1: %2").arg(label_, what));
    return false;
}

// Refuses what valueFor() can tell is wrong before the camera sees it. True means that the camera
// took the value; it is not read back here.
bool V4l2Features::write(const QString& name, const QString& value, QString& why)
{
    const std::optional<V4l2Control> c = control(name, why);
    if (!c)
        return false;
    V4l2ControlValue v;
    QString reason;
    if (!v4l2features::valueFor(*c, value, v, reason))
        return refuse(reason, why);
    if (!table_->set(*c, v, reason))
        return refuse(
            QStringLiteral("%1: the camera refuses %2: %3").arg(name, value.trimmed(), reason),
            why);
    return true;
}

// The only way to press a button, since valueFor() refuses one in write().
bool V4l2Features::execute(const QString& name, QString& why)
{
    const std::optional<V4l2Control> c = control(name, why);
    if (!c)
        return false;
    if (c->type != V4l2Control::Type::Button)
        return refuse(QStringLiteral("%1: the camera has no such button").arg(name), why);
    // The same three flags valueFor() refuses for values; they are tested here because a button
    // does not go through it.
    if (c->has(V4l2Control::Inactive) || c->has(V4l2Control::ReadOnly)
        || c->has(V4l2Control::Grabbed))
        return refuse(QStringLiteral("%1: the button cannot be pressed now").arg(name), why);
    QString reason;
    // V4L2 drivers ignore the value written to a button; the write itself presses it.
    if (!table_->set(*c, V4l2ControlValue {1, {}}, reason))
        return refuse(QStringLiteral("%1: the camera refuses: %2").arg(name, reason), why);
    return true;
}
