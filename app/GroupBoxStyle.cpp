/*
 * Draws group boxes without a check box so that the frame's top line runs through the caption's
 * middle. subControlRect works out the rectangles for frame, contents and caption, and
 * drawComplexControl paints from those same rectangles, so layout and picture agree. Other
 * controls, and group boxes with a check box, go to the base style in both methods.
 * frameCaptionInTopLine puts the style on a single box.
 */
#include "GroupBoxStyle.h"

#include <algorithm>

#include <QGroupBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

namespace {

constexpr int kLine = 2; // the etched line: a dark and a light pixel
constexpr int kIndent = 6; // the caption's distance from the frame's left end
constexpr int kGap = 3; // the space that the line leaves on each side of the caption

// A dark line with a light one inside it, right and below: a groove cut into the window.
void drawEtchedFrame(QPainter& painter, const QRect& r, const QPalette& palette)
{
    // Without this, drawRect would also fill the frame with whatever brush the painter holds.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(palette.color(QPalette::Light));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height. For a width of 100
    // the light outline covers columns 1 to 99 and the dark one 0 to 98, so both stay inside r.
    painter.drawRect(r.adjusted(1, 1, -1, -1));
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawRect(r.adjusted(0, 0, -2, -2));
}

} // namespace

// QProxyStyle takes ownership of base, so it must not be a style that others share.
CaptionInTopLineStyle::CaptionInTopLineStyle(QStyle* base) : QProxyStyle(base) { }

QRect CaptionInTopLineStyle::subControlRect(ComplexControl control,
                                            const QStyleOptionComplex* option, SubControl part,
                                            const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box || (box->subControls & SC_GroupBoxCheckBox))
        return QProxyStyle::subControlRect(control, option, part, widget);

    const QRect r = box->rect;
    const int captionHeight = box->text.isEmpty() ? 0 : box->fontMetrics.height();
    // Centres the two-pixel line on the caption: a height of 16 puts it 7 pixels down. With no
    // caption the sum is negative, and the limit keeps the line at the box's top.
    const int lineTop = std::max(0, (captionHeight - kLine) / 2);
    const QRect frame(r.left(), r.top() + lineTop, r.width(), r.height() - lineTop);
    switch (part) {
    case SC_GroupBoxFrame:
        return frame;
    case SC_GroupBoxContents:
        return frame.adjusted(kLine, kLine, -kLine, -kLine);
    case SC_GroupBoxLabel: {
        if (box->text.isEmpty())
            return QRect();
        // The gaps belong to the label's rectangle, because that whole rectangle is cut out of the
        // line. Text 40 wide gives 46, limited to 88 in a box 100 wide.
        const int width = box->fontMetrics.horizontalAdvance(box->text) + 2 * kGap;
        return QRect(r.left() + kIndent, r.top(), std::min(width, r.width() - 2 * kIndent),
                     captionHeight);
    }
    default:
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
}

void CaptionInTopLineStyle::drawComplexControl(ComplexControl control,
                                               const QStyleOptionComplex* option, QPainter* painter,
                                               const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box || (box->subControls & SC_GroupBoxCheckBox)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
    if (box->subControls & SC_GroupBoxFrame) {
        // The clip must be gone again before the caption is drawn, since it shuts out exactly the
        // caption's rectangle.
        painter->save();
        // The caption breaks the line.
        if (!label.isEmpty())
            painter->setClipRegion(QRegion(box->rect) - label);
        const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
        drawEtchedFrame(*painter, frame, box->palette);
        painter->restore();
    }
    if ((box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty()) {
        int alignment = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic;
        // Hiding the mnemonic leaves out the underline and still does not print the "&".
        if (!styleHint(SH_UnderlineShortcut, option, widget))
            alignment |= Qt::TextHideMnemonic;
        drawItemText(painter, label, alignment, box->palette, box->state & State_Enabled, box->text,
                     QPalette::WindowText);
    }
}

void frameCaptionInTopLine(QGroupBox& box)
{
    // A new style of the same name, not box.style() itself: the proxy would take ownership of a
    // style that may serve other widgets.
    auto* style = new CaptionInTopLineStyle(QStyleFactory::create(box.style()->name()));
    // setStyle does not take ownership, so the parent is what deletes the style with the box.
    style->setParent(&box);
    box.setStyle(style);
}
