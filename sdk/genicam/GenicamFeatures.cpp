/*
 * Decides what may be done with a camera's features and passes the permitted reads, writes and
 * commands on to the camera. The free functions judge a feature by its name or description alone
 * and never reach a camera. The class applies them: tree and read add the flags to what the camera
 * describes, while write and execute turn away features that the capture device drives before the
 * camera is asked. Their refusals go through refuse, which both fills why and logs. The camera is
 * held by address and not owned, so it must stay alive while it is in use here.
 */
#include "GenicamFeatures.h"

#include <cmath>

#include "platform/Logging.h"
#include "sdk/genicam/GenicamLogging.h"

namespace genicamfeatures {

namespace {

// The comparison is case-sensitive, as in the other name tests of the rules.
bool startsWithAny(const QString& name, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

bool inCategory(const CameraFeature& feature, std::initializer_list<const char*> categories)
{
    // One match anywhere in the feature's category list is enough, so a category also covers a
    // feature that has further entries in that list.
    for (const QString& category : feature.category) {
        for (const char* name : categories) {
            if (category == QLatin1String(name))
                return true;
        }
    }
    return false;
}

QString number(double v)
{
    // Twelve significant digits hide binary rounding: 0.1 + 0.2 is written as 0.3. An infinite
    // value, used for a limit that is not given, comes out as inf or -inf.
    return QString::number(v, 'g', 12);
}

} // namespace

bool drivenBySdk(const QString& name)
{
    // A name in this list is refused by write, execute and refusedFromFile alike, so an addition
    // here closes all three ways at once.
    static const QStringList driven = {
        QStringLiteral("PixelFormat"),      QStringLiteral("Width"),
        QStringLiteral("Height"),           QStringLiteral("OffsetX"),
        QStringLiteral("OffsetY"),          QStringLiteral("TriggerMode"),
        QStringLiteral("TriggerSource"),    QStringLiteral("TriggerSelector"),
        QStringLiteral("AcquisitionStart"), QStringLiteral("AcquisitionStop"),
    };
    return driven.contains(name);
}

bool needsConfirmation(const CameraFeature& feature)
{
    const QString& name = feature.name;
    return name == QLatin1String("UserSetSave") || name == QLatin1String("DeviceReset")
        || name == QLatin1String("DeviceFactoryReset")
        || startsWithAny(name, {"GevPersistent", "FileAccess", "FileOperation"})
        || inCategory(feature, {"FileAccessControl"});
}

QString refusedFromFile(const CameraFeature& feature)
{
    // An empty result means that a file may set the feature, otherwise it is the reason. The tests
    // run from type to access and the first that applies gives the reason: UserSetSave, as a
    // command, is refused here and not by its prefix below.
    switch (feature.type) {
    case FeatureType::Integer:
    case FeatureType::Float:
    case FeatureType::Enumeration:
    case FeatureType::Boolean:
        break;
    case FeatureType::Command:
        return QStringLiteral("a command does not run from a file");
    default:
        return QStringLiteral("a %1 feature is not set from a file")
            .arg(featureTypeName(feature.type));
    }
    if (drivenBySdk(feature.name))
        return QStringLiteral("the capture device sets it (the page size, PixelFormat, the "
                              "trigger mode)");
    // The prefixes catch features that a camera files under some other category, such as a Gev
    // name outside TransportLayerControl.
    if (inCategory(feature, {"TransportLayerControl", "UserSetControl", "FileAccessControl"})
        || startsWithAny(feature.name, {"Gev", "UserSet", "FileAccess", "FileOperation"}))
        return QStringLiteral("transport-layer, user-set, file and IP features are not set from "
                              "a file");
    if (feature.access != FeatureAccess::ReadWrite && feature.access != FeatureAccess::WriteOnly)
        return QStringLiteral("it is not writable (%1)").arg(featureAccessName(feature.access));
    return {};
}

bool checkValue(const CameraFeature& feature, const QString& text, QString& normal, QString& why)
{
    // Numbers, entries and booleans are judged without surrounding blanks. normal is set only on
    // success and why only on a refusal, so " TRUE " gives true in normal and leaves why alone.
    const QString value = text.trimmed();
    auto refuse = [&](const QString& what) {
        why = QStringLiteral("%1: %2").arg(feature.name, what);
        return false;
    };
    if (feature.access != FeatureAccess::ReadWrite && feature.access != FeatureAccess::WriteOnly)
        return refuse(QStringLiteral("not writable (%1)").arg(featureAccessName(feature.access)));
    auto inRange = [&](double v) {
        // Both limits are inclusive, and a limit that the feature lacks is not tested.
        if ((feature.min && v < *feature.min) || (feature.max && v > *feature.max))
            return refuse(QStringLiteral("%1 is out of range (%2..%3)")
                              .arg(value, number(feature.min.value_or(-INFINITY)),
                                   number(feature.max.value_or(INFINITY))));
        return true;
    };
    switch (feature.type) {
    case FeatureType::Integer: {
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        if (!ok)
            return refuse(QStringLiteral("'%1' is not a whole number").arg(value));
        if (!inRange(double(v)))
            return false;
        // Steps count from the minimum, not from 0: with minimum 1 and increment 4, 5 passes
        // because 4 % 4 is 0, while 4 is refused because 3 % 4 is 3. A missing increment, 0 or 1
        // skips the test, which also avoids a division by zero. The range test before it keeps v -
        // base from being negative.
        const qint64 step = feature.increment ? qint64(std::llround(*feature.increment)) : 1;
        const qint64 base = feature.min ? qint64(std::llround(*feature.min)) : 0;
        if (step > 1 && (v - base) % step != 0)
            return refuse(QStringLiteral("%1 is not on the steps of %2 from %3")
                              .arg(value)
                              .arg(step)
                              .arg(base));
        normal = QString::number(v);
        return true;
    }
    case FeatureType::Float: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return refuse(QStringLiteral("'%1' is not a number").arg(value));
        if (!inRange(v))
            return false;
        normal = number(v);
        return true;
    }
    case FeatureType::Enumeration:
        for (const QString& entry : feature.entries) {
            // Found in any case of letters, but handed on in the spelling of the feature's own
            // entry list.
            if (entry.compare(value, Qt::CaseInsensitive) == 0) {
                normal = entry;
                return true;
            }
        }
        return refuse(QStringLiteral("no entry %1; it offers %2")
                          .arg(value, feature.entries.join(QLatin1String(", "))));
    case FeatureType::Boolean:
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == "1") {
            normal = QStringLiteral("true");
            return true;
        }
        if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || value == "0") {
            normal = QStringLiteral("false");
            return true;
        }
        return refuse(QStringLiteral("'%1' is neither true nor false").arg(value));
    case FeatureType::String:
        // Takes text and not the trimmed value, because blanks can belong to a string.
        normal = text;
        return true;
    case FeatureType::Command:
        return refuse(QStringLiteral("a command is run, not written"));
    case FeatureType::Category:
        return refuse(QStringLiteral("a category has no value"));
    }
    // Reached only by a type value that has no case above.
    return refuse(QStringLiteral("cannot be written"));
}

QString entryNamed(const QStringList& entries, const QString& name)
{
    // The match ignores case and the result is the list's own spelling; without a match it is
    // empty.
    for (const QString& e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return {};
}

} // namespace genicamfeatures

GenicamFeatures::GenicamFeatures(GenicamCamera& camera, QString label)
    : camera_(&camera), label_(std::move(label))
{ }

CameraFeature GenicamFeatures::flagged(CameraFeature feature) const
{
    // All three flags are set anew from the description, so whatever the camera put in them is
    // overwritten. The rules read none of these flags, hence their order does not matter.
    feature.drivenBySdk = genicamfeatures::drivenBySdk(feature.name);
    feature.needsConfirmation = genicamfeatures::needsConfirmation(feature);
    feature.settableFromFile = genicamfeatures::refusedFromFile(feature).isEmpty();
    return feature;
}

std::vector<CameraFeature> GenicamFeatures::tree()
{
    std::vector<CameraFeature> nodes;
    if (!camera_)
        return nodes;
    // The returned list lives until the loop ends and belongs to nobody else, so its nodes can be
    // moved out.
    for (CameraFeature& feature : camera_->featureTree())
        nodes.push_back(flagged(std::move(feature)));
    return nodes;
}

std::optional<CameraFeature> GenicamFeatures::read(const QString& name)
{
    if (!camera_)
        return std::nullopt;
    std::optional<CameraFeature> feature = camera_->feature(name);
    // A feature that the camera lacks stays nothing and gets no flags.
    if (feature)
        feature = flagged(std::move(*feature));
    return feature;
}

bool GenicamFeatures::refuse(const QString& what, QString& why) const
{
    // The caller gets the bare reason; the label goes only into the log, where oneLine keeps the
    // entry on one line. The result is false so that callers can return it directly.
    why = what;
    qCWarning(lcSdkGenicam).noquote()
        << qellog::oneLine(QStringLiteral("genicam: %1: %2").arg(label_, what));
    return false;
}

bool GenicamFeatures::write(const QString& name, const QString& value, QString& why)
{
    if (!camera_)
        return refuse(QStringLiteral("the session is closed"), why);
    if (genicamfeatures::drivenBySdk(name))
        return refuse(
            QStringLiteral("%1: the capture device sets it while the session is open").arg(name),
            why);
    // The camera writes into a separate text, so why changes only on a refusal. The value is not
    // checked here with checkValue; setFeature itself has to refuse a bad one.
    QString reason;
    if (!camera_->setFeature(name, value, reason))
        return refuse(reason, why);
    return true;
}

bool GenicamFeatures::execute(const QString& name, QString& why)
{
    if (!camera_)
        return refuse(QStringLiteral("the session is closed"), why);
    if (genicamfeatures::drivenBySdk(name))
        return refuse(
            QStringLiteral("%1: the capture device sets it while the session is open").arg(name),
            why);
    // The node is read first so that a name that is absent or no command is refused before
    // anything is executed.
    const std::optional<CameraFeature> feature = camera_->feature(name);
    if (!feature || feature->type != FeatureType::Command)
        return refuse(QStringLiteral("%1: the camera has no such command").arg(name), why);
    QString reason;
    if (!camera_->execute(name, reason))
        return refuse(reason, why);
    return true;
}
