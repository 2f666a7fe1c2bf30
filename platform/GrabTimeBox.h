#pragma once

#include <QLineEdit>

/// A one-line text box for a value written many times a second, such as the time of a grab.
/// showText gives the box the text as setText does. Where the box is not being edited (no focus,
/// no selection), only the text area inside the frame is repainted: QLineEdit::setText repaints
/// the whole box, its frame and what lies under it.
/// The pixels, text(), textChanged and the rest are what setText gives.
class GrabTimeBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit GrabTimeBox(QWidget* parent = nullptr);

    void showText(const QString& text);

    /// The area showText repaints: where QLineEdit draws its text.
    QRect textArea() const;

private:
    QObject* lineControl() const;
};
