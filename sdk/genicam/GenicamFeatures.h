#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "GenicamCamera.h"
#include "sdk/CameraFeatures.h"

// What the GenICam board allows of a camera's own features, apart from the camera.
namespace genicamfeatures {

// Whether the board sets the feature itself while a session is open (the region, the pixel
// format, the triggers, acquisition start and stop): the window shows it read-only.
bool drivenBySdk(const QString& name);

// Whether writing or running the feature keeps something in the camera beyond its power cycle,
// or resets it (user sets saved, the persistent network settings, file access, a device reset).
bool needsConfirmation(const CameraFeature& feature);

// Why a Feature.<name> key of a configuration file may not set the feature; empty when it may:
// writable Integer, Float, Enumeration or Boolean features outside the transport-layer, user-set,
// file and IP categories, and not one the board drives.
QString refusedFromFile(const CameraFeature& feature);

// Whether text is a value the feature takes, as its description says (type, range, steps,
// entries, access). On success normal receives the value as the camera is given it.
bool checkValue(const CameraFeature& feature, const QString& text, QString& normal, QString& why);

// The entry of entries that name spells, without regard to case (cameras differ in the case of
// standard entries), or an empty string.
QString entryNamed(const QStringList& entries, const QString& name);

} // namespace genicamfeatures

// One camera of the open GenICam board, as the operator's settings window reaches it. It borrows
// the camera: the board detaches it when the session ends, and every call after that is refused.
class GenicamFeatures : public CameraFeatures
{
public:
    // label: how the board's lines name the channel ("Channel0 (fake:QEL-0)").
    GenicamFeatures(GenicamCamera& camera, QString label);

    void detach() { camera_ = nullptr; }

    bool hasFeatures() const override { return true; }
    QString summary() const override { return label_; }
    std::vector<CameraFeature> tree() override;
    std::optional<CameraFeature> read(const QString& name) override;
    bool write(const QString& name, const QString& value, QString& why) override;
    bool execute(const QString& name, QString& why) override;

private:
    CameraFeature flagged(CameraFeature feature) const;
    bool refuse(const QString& what, QString& why) const;

    GenicamCamera* camera_;
    QString label_;
};
