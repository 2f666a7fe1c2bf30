#include "CameraFeatures.h"

namespace {

// Holds no device and no state but the reason. The tree is empty and a read finds nothing, while
// write and execute fail for whatever name they are given.
class NoFeatures : public CameraFeatures
{
public:
    explicit NoFeatures(QString why) : why_(std::move(why)) { }
    bool hasFeatures() const override { return false; }
    QString summary() const override { return why_; }
    std::vector<CameraFeature> tree() override { return {}; }
    std::optional<CameraFeature> read(const QString&) override { return std::nullopt; }
    bool write(const QString&, const QString&, QString& why) override
    {
        why = why_;
        return false;
    }
    bool execute(const QString&, QString& why) override
    {
        why = why_;
        return false;
    }

private:
    QString why_;
};

} // namespace

std::shared_ptr<CameraFeatures> noCameraFeatures(const QString& why)
{
    // Each call builds a separate object, owned by the pointers the caller keeps.
    return std::make_shared<NoFeatures>(why);
}

// The switch has no default, so a compiler that checks enumerations can point out a new type
// without a text. A value outside the enumeration falls through to a null string; the two
// functions below work alike.
QString featureTypeName(FeatureType type)
{
    switch (type) {
    case FeatureType::Category:
        return QStringLiteral("Category");
    case FeatureType::Integer:
        return QStringLiteral("Integer");
    case FeatureType::Float:
        return QStringLiteral("Float");
    case FeatureType::Enumeration:
        return QStringLiteral("Enumeration");
    case FeatureType::Boolean:
        return QStringLiteral("Boolean");
    case FeatureType::Command:
        return QStringLiteral("Command");
    case FeatureType::String:
        return QStringLiteral("String");
    }
    return {};
}

QString featureAccessName(FeatureAccess access)
{
    switch (access) {
    case FeatureAccess::ReadOnly:
        return QStringLiteral("RO");
    case FeatureAccess::ReadWrite:
        return QStringLiteral("RW");
    case FeatureAccess::WriteOnly:
        return QStringLiteral("WO");
    case FeatureAccess::NotAvailable:
        return QStringLiteral("NA");
    }
    return {};
}

QString featureVisibilityName(FeatureVisibility visibility)
{
    switch (visibility) {
    case FeatureVisibility::Beginner:
        return QStringLiteral("Beginner");
    case FeatureVisibility::Expert:
        return QStringLiteral("Expert");
    case FeatureVisibility::Guru:
        return QStringLiteral("Guru");
    case FeatureVisibility::Invisible:
        return QStringLiteral("Invisible");
    }
    return {};
}
