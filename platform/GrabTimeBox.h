#pragma once

#include <memory>
#include <optional>

#include <QAccessible>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QMargins>

#include "PlainGlyphText.h"

class QStyle;

/// A one-line text box for a value written many times a second, such as the time of a grab.
/// showText gives the box the text as setText does. Where the box is not being edited (no focus,
/// no selection), only the text area inside the frame is repainted: QLineEdit::setText repaints
/// the whole box, its frame and what lies under it.
///
/// Laying out a new text costs more than the rest of a free run's tick together. So while the box
/// is only looked at (no focus, no selection, no screen reader) and shows a time of digits, a
/// point and "ms" in a font that places them by their advances alone (PlainGlyphText), the box
/// draws the text itself at the place QLineEdit would, and the line edit underneath shows
/// nothing (echo mode NoEcho, so that a new text lays out nothing). The text area's frame and
/// background are kept as drawn once. Before the box draws a text in a new look (font, palette,
/// size, style...), it checks on a line edit of its own that the pixels are QLineEdit's; where
/// they are not, QLineEdit draws. A click, the focus, a drag or a screen reader gives the text
/// back to QLineEdit at once.
///
/// The pixels, text(), textChanged and the rest are what setText gives; echoMode() and
/// displayText() tell which of the two draws.
class GrabTimeBox : public QLineEdit, private QAccessible::ActivationObserver
{
    Q_OBJECT

public:
    explicit GrabTimeBox(QWidget* parent = nullptr);
    ~GrabTimeBox() override;

    void showText(const QString& text);

    /// The area showText repaints: where QLineEdit draws its text.
    QRect textArea() const;

    /// Whether the box draws its text itself (see above).
    bool drawsItsText() const { return drawing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    // What besides the text decides the pixels of the box.
    struct Look
    {
        QFont font;
        qint64 palette = 0;
        int colorGroup = 0;
        const QStyle* style = nullptr;
        QSize size;
        Qt::Alignment alignment;
        QMargins margins;
        bool frame = true;
        qreal ratio = 1;

        bool operator==(const Look&) const = default;
    };

    void accessibilityActiveChanged(bool active) override;
    QObject* lineControl() const;
    Look look() const;
    const PlainGlyphText& glyphs() const;
    /// The text's line's top-left where QLineEdit would put it, when the box can draw the text.
    std::optional<QPoint> ownTextPlace(const QString& text) const;
    bool mayDrawItself(const QString& text);
    bool drawsLikeQLineEdit(const QString& text);
    void startDrawing();
    void reconsiderDrawing();
    void stopDrawing();
    void drawOwnText(QPainter& painter, const QRect& area, const QPoint& topLeft) const;
    QImage textAreaBackground(const QRect& area) const;
    const QImage& keptTextAreaBackground(const QRect& area);
    void followTextChange();

    struct TextArea
    {
        QSize size;
        bool frame = true;
        const QStyle* style = nullptr;
        QRect rect;
    };
    mutable std::optional<TextArea> area_;
    mutable std::unique_ptr<PlainGlyphText> glyphs_;
    mutable QFont glyphsFont_;
    mutable int inkHeight_ = 0;
    std::optional<Look> checkedLook_; // the look last checked, and whether it passed
    bool checkPassed_ = false;
    QImage keptBackground_;
    std::optional<Look> keptBackgroundLook_;
    bool drawing_ = false;
    bool inShowText_ = false;
    Qt::InputMethodHints hintsBefore_;
};
