#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

/// The type of a camera feature, as the camera describes it.
enum class FeatureType { Category, Integer, Float, Enumeration, Boolean, Command, String };

/// What may be done with a feature now.
enum class FeatureAccess { ReadOnly, ReadWrite, WriteOnly, NotAvailable };

/// The user level a feature is meant for; a camera that gives none makes it Beginner.
enum class FeatureVisibility { Beginner, Expert, Guru, Invisible };

/// One node of a camera's feature tree.
struct CameraFeature
{
    QString name; ///< the feature's own name, as written after "Feature." in a configuration
    QString displayName; ///< what the camera calls it for people; may equal name
    QString description;
    QStringList category; ///< the categories above it, outermost first
    FeatureType type = FeatureType::Category;
    QString value; ///< as text: a number, an entry's name, true/false; empty for commands
    QString unit;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> increment; ///< none for a feature without steps
    QStringList entries; ///< an enumeration's entries that can be selected now
    FeatureAccess access = FeatureAccess::ReadOnly;
    FeatureVisibility visibility = FeatureVisibility::Beginner;
    bool drivenBySdk = false; ///< the capture device sets it while the session is open: read-only
    bool needsConfirmation = false; ///< persistent or destructive: ask before writing or running
    bool settableFromFile = false; ///< a Feature.<name> key of a configuration file may set it
};

/// The camera of one channel of the open capture device, as its own features describe it. Every
/// call runs on the user-interface thread, between grabs; a call that fails gives the camera's
/// reason in one line and changes nothing the device keeps (its settings, its pages).
class CameraFeatures
{
public:
    virtual ~CameraFeatures() = default;

    /// Whether the source has settings of its own; when false, summary() says why not.
    virtual bool hasFeatures() const = 0;
    /// One line: the camera, or why there is nothing to set.
    virtual QString summary() const = 0;

    /// Every node, categories included, in the camera's order (a category before its members).
    virtual std::vector<CameraFeature> tree() = 0;
    /// The node as it is now; nothing when the camera lacks it.
    virtual std::optional<CameraFeature> read(const QString& name) = 0;
    /// Writes value (text as CameraFeature::value holds it). Refuses a feature the device drives.
    virtual bool write(const QString& name, const QString& value, QString& why) = 0;
    /// Runs a command feature.
    virtual bool execute(const QString& name, QString& why) = 0;
};

/// A source without settings of its own; summary() gives why.
std::shared_ptr<CameraFeatures> noCameraFeatures(const QString& why);

/// The text of a feature type, access mode or visibility, as the window and the documents say it.
QString featureTypeName(FeatureType type);
QString featureAccessName(FeatureAccess access);
QString featureVisibilityName(FeatureVisibility visibility);
