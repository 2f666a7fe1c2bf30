#pragma once

#include <QProxyStyle>

class QGroupBox;

// Group boxes drawn with the caption in the frame's top line: the etched line runs through the
// middle of the caption, which breaks it near the left end, and everything inside the line is
// the box's contents. The main window's controls are placed for frames drawn this way; the rest
// of the box (its controls included) keeps the style it had.
class CaptionInTopLineStyle : public QProxyStyle
{
public:
    explicit CaptionInTopLineStyle(QStyle* base = nullptr);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
};

// Gives the box a CaptionInTopLineStyle over the style it has now; the box owns it.
void frameCaptionInTopLine(QGroupBox& box);
