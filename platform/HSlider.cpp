#include "HSlider.h"

#include "CallRefused.h"

HSlider::HSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setSingleStep(1);
    setPageStep(5);
    // actionTriggered comes only from the user's moves; value() still holds the old value there.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int) {
        if (sliderPosition() != value())
            Q_EMIT Scroll();
    });
}

int HSlider::Value() const
{
    return sliderPosition();
}

void HSlider::SetValue(int v)
{
    if (v < minimum() || v > maximum())
        throw CallRefused("HSlider::SetValue: " + std::to_string(v) + " outside "
                          + std::to_string(minimum()) + ".." + std::to_string(maximum()));
    setValue(v);
}
