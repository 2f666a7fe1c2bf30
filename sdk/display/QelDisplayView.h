#pragma once

#include <QImage>
#include <QPolygonF>

#include "sdk/QelDisplayEx.h"

class QPainter;
class QRegion;
class QScrollBar;

/// The SDK's display view: draws one page of an image, nearest neighbour, at any magnification
/// in its range.
///
/// - The view keeps the image and the page current at the latest ShowImage or RefreshWindow;
///   every later drawing (repaint, Magnification, AScope, resize, scroll) shows that page.
/// - Magnification starts at 1.0 and takes every value from kMinMagnification (1/64) to
///   kMaxMagnification (64) exactly as put. Any other value (0 or below, not finite, beyond the
///   range) is not taken: the previous value stays in force and the call succeeds.
/// - A scaled page smaller than the view stands at its top-left corner; a larger one scrolls,
///   with scroll bars inside the view, the mouse wheel and dragging with the left mouse button.
///   A zoom keeps the centre of the visible part of the page in place. The rest of the view, and
///   the whole view before the first image, is dark gray (kBackground).
/// - AScope(non-zero) draws the intensity profile of the page's middle row (height / 2) as a
///   waveform over the page, 0 at the bottom of the view and 255 at the top, and marks that row.
/// - With the pointer over the page, a box in a corner shows "x, y = value": image coordinates
///   and the stored value (0..255, or 0/1 for the packed 1-bit type).
/// - The drawing cost follows the view's size, not the page's size or the magnification.
///
/// The image given must outlive the view's use of it. The view reads it only through its
/// untraced data, so the call trace holds only the application's calls.
class QelDisplayView : public QelDisplayEx
{
    Q_OBJECT
public:
    static constexpr double kMinMagnification = 1.0 / 64;
    static constexpr double kMaxMagnification = 64.0;
    static constexpr QRgb kBackground = 0xff404040;

    QelDisplayView(QString name, QWidget* parent);

    /// The part of the view that shows the page: the view less its visible scroll bars.
    QRect viewportRect() const;
    /// The scaled page's pixel at the viewport's top-left corner.
    QPoint scrollPosition() const;
    /// The readout box's text, empty while the pointer is not over the page.
    QString readoutText() const { return readout_; }
    /// The page that every drawing shows, -1 before any image was given.
    int keptPage() const { return image_ ? page_ : -1; }

protected:
    void doInitWindow() override;
    void doShowImage(QelImage& image) override;
    void doRefreshWindow() override;
    double doMagnification() override { return magnification_; }
    void doSetMagnification(double m) override;
    void doSetAScope(qint32 on) override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void takePage(const QelImage& image);
    void layoutScrollBars();
    void ensureLayout();
    void invalidate();
    void render();
    void updateWaveform();
    void drawPage(QPainter& painter, const QRegion& region);
    void updateReadout();
    QRect readoutBox(const QString& text) const;
    void drawAScope(QPainter& painter) const;
    void drawReadout(QPainter& painter) const;

    const QelImage* image_ = nullptr;
    int page_ = 0;
    double magnification_ = 1.0;
    bool aScope_ = false;

    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    QSize content_; // the scaled page's size in view pixels
    QSize layoutSize_; // the view size that the scroll bars were laid out for

    // The page is drawn in strips of about kStripBytes through this image, which then stays in
    // the processor's cache: the whole viewport scaled first would go out to memory and back.
    static constexpr int kStripBytes = 128 * 1024;
    QImage strip_;
    bool dirty_ = true;
    QSize renderedSize_; // the viewport size that the overlay was laid out for
    QRect pageArea_; // the visible part of the page, in viewport coordinates
    QPolygonF waveform_;
    double scanLineY_ = -1;

    bool pointerInside_ = false;
    QPoint pointer_;
    QString readout_;
    QRect readoutRect_;

    bool dragging_ = false;
    QPoint dragOrigin_;
    QPoint dragScroll_;
};
