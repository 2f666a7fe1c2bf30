#pragma once

#include <QSlider>

// A horizontal slider whose Scroll runs only on the user's moves (dragging, clicking beside the
// thumb, keys), never when code sets its value; a value from code outside the range is refused.
// Arrow keys step 1, page keys and clicks beside the thumb step 5.
class HSlider : public QSlider
{
    Q_OBJECT
public:
    explicit HSlider(QWidget* parent = nullptr);

    // The slider's position; inside a Scroll handler it is already the new position.
    int Value() const;
    // Moves the slider without raising Scroll. Throws CallRefused when v lies outside
    // minimum()..maximum(), keeping the previous position.
    void SetValue(int v);

Q_SIGNALS:
    void Scroll();
};
