#pragma once

#include <optional>

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRegion>

#include "StatusBoxImage.h"
#include "ViewStatus.h"
#include "sdk/QelDisplayEx.h"
#include "sdk/imaging/PageSource.h"

class QPainter;
class QScrollBar;
class QTimer;
class QelDisplayOverlay;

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
/// - AScope(non-zero) draws the intensity profile of the page's middle row (height / 2), or of
///   the row picked with setAScopeRow or a Shift+click on the page, as a waveform over the page,
///   0 at the bottom of the view and 255 at the top, and marks that row. A Shift+click off the
///   page returns to the middle row.
/// - With the pointer over the page, a box in a corner shows "x, y = value": image coordinates
///   and the stored value (0..255, or 0/1 for the packed 1-bit type).
/// - The drawing cost follows the view's size, not the page's size or the magnification.
/// - On a screen with more than one device pixel per logical pixel, a screen pixel is a device
///   pixel: the page, the scroll range, the readout and the overlay are worked out in device
///   pixels, so magnification 1 shows one image pixel per device pixel.
///
/// The operator's tools (untraced, reached through overlay(), see QelDisplayOverlay): a status box
/// in the bottom-left corner once counters, a notice or a recording line were pushed in, with the
/// frames shown per second (ShowImage calls over the last second, by the services' clock), redrawn
/// at most ten times a second; a crosshair; a chosen A-scope row (Shift+click); the arrow keys pan
/// and Home returns to the top-left.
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
    /// The scaled page's pixel at the viewport's top-left corner, in device pixels.
    QPoint scrollPosition() const;
    /// The readout box's text, empty while the pointer is not over the page.
    QString readoutText() const { return readout_; }
    /// The page that every drawing shows, -1 before any image was given.
    int keptPage() const { return image_ ? page_ : -1; }
    /// The status box's text as drawn ('\n' between lines), empty while no box is drawn.
    QString statusText() const { return statusText_; }
    /// Where the status box is drawn, in the view's coordinates; empty while none is drawn.
    QRect statusBoxRect() const { return statusRect_; }
    /// The page pixel that the crosshair goes through, if one is drawn.
    std::optional<QPoint> crosshairAt() const { return crosshair_; }
    /// The page row the A-scope shows now (the middle one unless another was picked).
    int aScopeRowShown() const;
    /// How many paints drew the page straight into the painter's image, rather than through the
    /// strip image: the window's backing store, QWidget::grab and QWidget::render into a 32-bit
    /// QImage are drawn so; other devices (a QPicture, an image of another format, a painter
    /// that clips or transforms) through the strip. Either way the pixels are the same.
    qint64 inPlaceDrawings() const { return inPlaceDrawings_; }

    /// The view's overlay, which QelDisplayOverlay::of(view) finds too; it raises the view's
    /// panned(), pointerOverPage() and rowPicked(). The members below are what it forwards to.
    QelDisplayOverlay& overlay() const { return *overlay_; }

    void setGrabCounters(qint64 grabs, qint64 failed);
    void setSkew(const QString& text);
    void setStatusBoxShown(bool on);
    void showNotice(const QString& text);
    void setRecordingStatus(const QString& text);
    void setProblem(const QString& text);
    void setHint(const QString& text);
    void setCrosshairAt(std::optional<QPoint> pixel);
    void setAScopeRow(int row);
    void scrollToPagePosition(QPointF position);
    QPointF pagePosition() const;
    QRect shownPageRect() const;
    std::optional<QPoint> pixelUnderPointer() const { return pointerPixel_; }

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
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The image under a painter that the page may be written into directly, where the view's
    // device pixel (0, 0) lies in it, and the part of the image the painter may write.
    struct InPlaceTarget
    {
        QImage* image;
        QPoint offset;
        QRegion clip;
    };
    static std::optional<InPlaceTarget> inPlaceTarget(QPainter& painter);

    // The outline under the A-scope's lines and the crosshair, in logical pixels, and how far
    // past the line's own points it reaches: what a repaint of a moved line must cover.
    static constexpr int kOutlineWidth = 3;
    static constexpr int kOutlineReach = kOutlineWidth / 2 + 1;

    PageSource source() const;
    void takePage(const QelImage& image);
    QRegion pageOverlayArea() const;
    void layoutScrollBars();
    void ensureLayout();
    void invalidate();
    void scrolled();
    void setScroll(QPoint scroll);
    void render();
    void updateWaveform();
    void drawPage(QPainter& painter, const QRegion& region);
    void updateReadout();
    std::optional<QPoint> pixelAt(QPoint device) const;
    QRect readoutBox(const QString& text) const;
    void drawAScope(QPainter& painter) const;
    void drawReadout(QPainter& painter) const;
    void statusChanged();
    void refreshStatus();
    QRect statusBox(const QString& text);
    void drawStatus(QPainter& painter);
    std::optional<QPointF> crosshairPoint() const;
    QRect crosshairArea() const;
    void drawCrosshair(QPainter& painter) const;
    int toDevice(int logical) const;
    QPoint toDevice(QPointF logical) const;
    QSize deviceViewport() const;

    double dpr_ = 1.0; // device pixels per logical pixel, as the view was laid out for
    const QelImage* image_ = nullptr;
    int page_ = 0;
    double magnification_ = 1.0;
    bool aScope_ = false;

    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    QSize content_; // the scaled page's size in device pixels
    QSize layoutSize_; // the view size that the scroll bars were laid out for
    bool settingScroll_ = false; // the scroll moves by the view's own doing, not the user's

    // Into a device that it cannot write directly, the page is drawn in strips of about
    // kStripBytes through this image, which then stays in the processor's cache: the whole
    // viewport scaled first would go out to memory and back.
    static constexpr int kStripBytes = 128 * 1024;
    QImage strip_;
    qint64 inPlaceDrawings_ = 0;
    bool dirty_ = true;
    QSize renderedSize_; // the viewport size that the overlay was laid out for
    QRect pageArea_; // the visible part of the page, in device pixels of the viewport
    QPolygonF waveform_; // in device pixels
    double scanLineY_ = -1;
    int aScopeRow_ = -1; // -1: the middle row

    bool pointerInside_ = false;
    QPoint pointer_; // logical
    QPoint devicePointer_;
    std::optional<QPoint> pointerPixel_;
    QString readout_;
    QRect readoutRect_;

    ViewStatus status_;
    bool statusShown_ = true;
    QString statusText_;
    QRect statusRect_;
    StatusBoxImage statusImage_;
    QTimer* statusTimer_ = nullptr;
    ViewStatus::Clock::time_point statusRefreshed_;
    bool statusRefreshedOnce_ = false;

    std::optional<QPoint> crosshair_;

    bool dragging_ = false;
    QPoint dragOrigin_;
    QPoint dragScroll_;

    QelDisplayOverlay* overlay_ = nullptr; // a child object
};
