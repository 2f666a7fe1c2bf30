#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QString>

#include "V4l2ControlTable.h"
#include "sdk/CameraFeatures.h"

// How a V4L2 camera's controls appear as features, apart from the camera.
namespace v4l2features {

// The feature name of a control: its name in lower case, every run of other characters than
// letters and digits one '_' ("White Balance Temperature, Auto" -> white_balance_temperature_auto),
// as the capture element's extra-controls name them.
QString keyName(const QString& controlName);

// The name of a control class, for a camera that lists a class's controls without the class.
QString className(std::uint32_t classId);

// The feature of a control in category, with its value when it was read.
CameraFeature featureOf(const V4l2Control& control, const QString& category,
                        const std::optional<V4l2ControlValue>& value);

// The value text means for the control (a number, a menu entry's name, true/false, a string),
// checked against its range, step, entries and flags; false with the reason.
bool valueFor(const V4l2Control& control, const QString& text, V4l2ControlValue& value,
              QString& why);

} // namespace v4l2features

// The controls of the camera of one live channel, as the operator's settings window reaches
// them. The channel detaches it when its pipeline stops (the table's device node closes), and
// every call after that is refused.
class V4l2Features : public CameraFeatures
{
public:
    // label: how the board's lines name the channel ("Channel0 (/dev/video0)").
    V4l2Features(std::unique_ptr<V4l2ControlTable> table, QString label);

    void detach() { table_.reset(); }

    bool hasFeatures() const override { return true; }
    QString summary() const override { return label_; }
    std::vector<CameraFeature> tree() override;
    std::optional<CameraFeature> read(const QString& name) override;
    bool write(const QString& name, const QString& value, QString& why) override;
    bool execute(const QString& name, QString& why) override;

private:
    struct Known
    {
        std::uint32_t id = 0;
        QString category;
    };
    std::optional<V4l2ControlValue> valueOf(const V4l2Control& control);
    // The control behind a feature name as it is now, or a refusal.
    std::optional<V4l2Control> control(const QString& name, QString& why);
    bool refuse(const QString& what, QString& why) const;

    std::unique_ptr<V4l2ControlTable> table_;
    QString label_;
    std::map<QString, Known> known_; // by feature name, as the latest tree() named them
};
