#include "GrabTimeBox.h"

#include <cmath>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// QLineEdit's own margins around its text line, inside the text area.
constexpr int kLineEditVerticalMargin = 1;
constexpr int kLineEditHorizontalMargin = 2;

bool wholeRatio(qreal ratio)
{
    return ratio >= 1 && std::floor(ratio) == ratio;
}

// A transparent image of `size` logical pixels at `ratio` device pixels each.
QImage clearImage(QSize size, qreal ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

GrabTimeBox::GrabTimeBox(QWidget* parent) : QLineEdit(parent)
{
    QAccessible::installActivationObserver(this);
    connect(this, &QLineEdit::textChanged, this, &GrabTimeBox::followTextChange);
}

GrabTimeBox::~GrabTimeBox()
{
    QAccessible::removeActivationObserver(this);
}

QRect GrabTimeBox::textArea() const
{
    // Asked for several times a tick; the style's answer is kept until the box changes.
    if (!area_ || area_->size != size() || area_->frame != hasFrame() || area_->style != style()) {
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        area_ = TextArea {size(), hasFrame(), style(),
                          style()->subElementRect(QStyle::SE_LineEditContents, &panel, this)};
    }
    return area_->rect;
}

void GrabTimeBox::changeEvent(QEvent* event)
{
    area_.reset();
    QLineEdit::changeEvent(event);
    reconsiderDrawing();
}

void GrabTimeBox::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    reconsiderDrawing();
}

void GrabTimeBox::reconsiderDrawing()
{
    // A new font, size, style or state may leave a text the box cannot draw as QLineEdit would.
    if (drawing_ && !mayDrawItself(text()))
        stopDrawing();
}

QObject* GrabTimeBox::lineControl() const
{
    // The editing state behind QLineEdit: the object whose update requests repaint the box.
    for (QObject* child : children())
        if (child->inherits("QWidgetLineControl"))
            return child;
    return nullptr;
}

GrabTimeBox::Look GrabTimeBox::look() const
{
    Look l;
    l.font = font();
    l.palette = palette().cacheKey();
    l.colorGroup = palette().currentColorGroup();
    l.style = style();
    l.size = size();
    l.alignment = alignment();
    l.margins = textMargins();
    l.frame = hasFrame();
    l.ratio = devicePixelRatioF();
    return l;
}

const PlainGlyphText& GrabTimeBox::glyphs() const
{
    if (!glyphs_ || glyphsFont_ != font()) {
        glyphs_ = std::make_unique<PlainGlyphText>(font());
        glyphsFont_ = font();
        // QLineEdit's line is as high as the font or as the text's ink, whichever is higher; with
        // these characters it is the font's height when their ink together is not higher.
        inkHeight_ = fontMetrics().boundingRect(PlainGlyphText::characters()).height();
    }
    return *glyphs_;
}

std::optional<QPoint> GrabTimeBox::ownTextPlace(const QString& text) const
{
    // As QLineEdit::paintEvent places its line for a text that fits the box.
    const PlainGlyphText& g = glyphs();
    const QFontMetrics fm = fontMetrics();
    if (!g.covers(text) || text.isEmpty() || inkHeight_ > fm.height())
        return std::nullopt;
    const QRect r = textArea().marginsRemoved(textMargins());
    const int lineHeight = fm.height();
    const Qt::Alignment va = QStyle::visualAlignment(layoutDirection(), alignment());
    int top = 0;
    switch (va & Qt::AlignVertical_Mask) {
    case Qt::AlignBottom:
        top = r.y() + r.height() - lineHeight - kLineEditVerticalMargin;
        break;
    case Qt::AlignTop:
        top = r.y() + kLineEditVerticalMargin;
        break;
    default:
        top = r.y() + (r.height() - lineHeight + 1) / 2;
        break;
    }
    const QRect line(r.x() + kLineEditHorizontalMargin, top,
                     r.width() - 2 * kLineEditHorizontalMargin, lineHeight);
    const int widthUsed = qRound(g.width(text)) + 1;
    if (widthUsed > line.width())
        return std::nullopt; // QLineEdit scrolls such a text with its cursor
    int scroll = 0;
    switch (va & ~(Qt::AlignAbsolute | Qt::AlignVertical_Mask)) {
    case Qt::AlignRight:
        scroll = widthUsed - line.width() + 1;
        break;
    case Qt::AlignHCenter:
        scroll = (widthUsed - line.width()) / 2;
        break;
    default:
        break;
    }
    return line.topLeft() - QPoint(scroll, qRound(g.ascent()) - fm.ascent());
}

bool GrabTimeBox::mayDrawItself(const QString& text)
{
    const bool editing = hasFocus() || hasSelectedText() || QAccessible::isActive();
    const bool plain = (echoMode() == Normal || (drawing_ && echoMode() == NoEcho))
        && inputMask().isEmpty() && layoutDirection() == Qt::LeftToRight && styleSheet().isEmpty()
        && qApp->styleSheet().isEmpty();
    return !editing && plain && ownTextPlace(text) && drawsLikeQLineEdit(text);
}

bool GrabTimeBox::drawsLikeQLineEdit(const QString& text)
{
    // Once per look, on a line edit like this one: the box's two ways of drawing the text (over
    // QLineEdit's drawing of the box without text, and over the text area's background kept
    // apart) must give QLineEdit's own pixels.
    const Look now = look();
    if (checkedLook_ && *checkedLook_ == now)
        return checkPassed_;
    checkedLook_ = now;
    checkPassed_ = false;
    const std::optional<QPoint> place = ownTextPlace(text);
    if (!place)
        return false;
    GrabTimeBox probe;
    probe.setAttribute(Qt::WA_DontShowOnScreen);
    probe.setStyle(style());
    probe.setFont(font());
    probe.setPalette(palette());
    probe.setAlignment(alignment());
    probe.setTextMargins(textMargins());
    probe.setFrame(hasFrame());
    probe.setReadOnly(isReadOnly());
    probe.resize(size());
    const qreal ratio = devicePixelRatioF();
    auto drawn = [&](const QString& shown) {
        QImage image = clearImage(size(), ratio);
        probe.setText(shown);
        probe.render(&image);
        return image;
    };
    auto withText = [&](QImage image) {
        QPainter painter(&image);
        painter.setClipRect(textArea().marginsRemoved(textMargins()));
        painter.setPen(probe.palette().text().color());
        glyphs().draw(painter, *place, text);
        painter.end();
        return image;
    };
    const QImage byQLineEdit = drawn(text);
    if (withText(drawn(QString())) != byQLineEdit)
        return false;
    const QRect area = textArea();
    if (wholeRatio(ratio)) {
        QImage kept = clearImage(size(), ratio);
        {
            QPainter painter(&kept);
            painter.drawImage(area.topLeft(), probe.textAreaBackground(area));
        }
        const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
        if (withText(kept).copy(pixels) != byQLineEdit.copy(pixels))
            return false;
    }
    checkPassed_ = true;
    return true;
}

void GrabTimeBox::startDrawing()
{
    if (drawing_)
        return;
    drawing_ = true;
    // The echo mode also marks the input method's hints; they are put back when QLineEdit draws.
    hintsBefore_ = inputMethodHints();
    setEchoMode(NoEcho);
}

void GrabTimeBox::stopDrawing()
{
    if (!drawing_)
        return;
    drawing_ = false;
    setEchoMode(Normal);
    setInputMethodHints(hintsBefore_);
    update();
}

void GrabTimeBox::followTextChange()
{
    // A text set with setText while the box draws: drawn by the box when it can, else by
    // QLineEdit. An unchanged display text repaints nothing by itself.
    if (!drawing_ || inShowText_)
        return;
    reconsiderDrawing();
    if (drawing_)
        update(textArea());
}

void GrabTimeBox::showText(const QString& shown)
{
    if (shown == text()) {
        setText(shown);
        return;
    }
    QObject* control = lineControl();
    // A screen reader follows the control's signals; it gets them as setText sends them. With
    // the focus or a selection the cursor and the input method follow them too.
    const bool quiet
        = control && isVisible() && !hasFocus() && !hasSelectedText() && !QAccessible::isActive();
    if (quiet && mayDrawItself(shown))
        startDrawing();
    else
        stopDrawing();
    if (!quiet || (echoMode() != Normal && !drawing_)) {
        setText(shown);
        return;
    }
    const int cursorBefore = cursorPosition();
    const QScopedValueRollback inShowText(inShowText_, true);
    {
        // The control would ask for the whole box to be repainted; its other signals only
        // repeat the change, and the box's own are sent below.
        const QSignalBlocker block(control);
        setText(shown);
    }
    // QLineEdit draws its text clipped to the text area, whatever the text's width: nothing
    // outside it changes.
    update(textArea());
    Q_EMIT textChanged(text());
    if (cursorPosition() != cursorBefore)
        Q_EMIT cursorPositionChanged(cursorBefore, cursorPosition());
}

QImage GrabTimeBox::textAreaBackground(const QRect& area) const
{
    // What QLineEdit draws first, its frame and background, as far as the text area.
    QImage image = clearImage(area.size(), devicePixelRatioF());
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    return image;
}

const QImage& GrabTimeBox::keptTextAreaBackground(const QRect& area)
{
    const Look now = look();
    if (!keptBackgroundLook_ || *keptBackgroundLook_ != now) {
        keptBackground_ = textAreaBackground(area);
        keptBackgroundLook_ = now;
    }
    return keptBackground_;
}

void GrabTimeBox::drawOwnText(QPainter& painter, const QRect& area, const QPoint& topLeft) const
{
    painter.setClipRect(area.marginsRemoved(textMargins()), Qt::IntersectClip);
    painter.setPen(palette().text().color());
    glyphs().draw(painter, topLeft, text());
}

void GrabTimeBox::paintEvent(QPaintEvent* event)
{
    // A look not checked yet (an alignment or a palette set since) is checked first; a text that
    // is no longer the box's own to draw goes back to QLineEdit, which draws it now.
    if (drawing_ && (!checkedLook_ || *checkedLook_ != look()))
        reconsiderDrawing();
    const std::optional<QPoint> place = drawing_ ? ownTextPlace(text()) : std::optional<QPoint>();
    if (!place) {
        stopDrawing();
        QLineEdit::paintEvent(event);
        return;
    }
    const QRect area = textArea();
    if (area.contains(event->region().boundingRect()) && wholeRatio(devicePixelRatioF())) {
        // Only inside the frame: its background as drawn before, and the text.
        const QImage& background = keptTextAreaBackground(area);
        QPainter painter(this);
        painter.drawImage(area.topLeft(), background);
        drawOwnText(painter, area, *place);
        return;
    }
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    drawOwnText(painter, area, *place);
}

void GrabTimeBox::accessibilityActiveChanged(bool active)
{
    if (active)
        stopDrawing();
}

void GrabTimeBox::focusInEvent(QFocusEvent* event)
{
    stopDrawing();
    QLineEdit::focusInEvent(event);
}

void GrabTimeBox::mousePressEvent(QMouseEvent* event)
{
    stopDrawing();
    QLineEdit::mousePressEvent(event);
}

void GrabTimeBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    stopDrawing();
    QLineEdit::mouseDoubleClickEvent(event);
}

void GrabTimeBox::contextMenuEvent(QContextMenuEvent* event)
{
    stopDrawing();
    QLineEdit::contextMenuEvent(event);
}

void GrabTimeBox::dragEnterEvent(QDragEnterEvent* event)
{
    stopDrawing();
    QLineEdit::dragEnterEvent(event);
}
