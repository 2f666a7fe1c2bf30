// Drawing the page: the paint event, the page written straight into the window's image where the
// painter allows it, and through a strip image everywhere else.
#include <algorithm>
#include <cmath>

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include "QelDisplayView.h"
#include "sdk/imaging/ScalePage.h"

namespace {

// A device rect that covers the logical rect, for `dpr` device pixels per logical pixel.
QRect deviceRect(const QRect& r, double dpr)
{
    if (dpr == 1.0)
        return r;
    const int left = int(std::floor(r.left() * dpr));
    const int top = int(std::floor(r.top() * dpr));
    const int right = int(std::ceil((r.right() + 1) * dpr));
    const int bottom = int(std::ceil((r.bottom() + 1) * dpr));
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

std::optional<QelDisplayView::InPlaceTarget> QelDisplayView::inPlaceTarget(QPainter& painter)
{
    // Only the raster engine writes at once into the image's own bytes, so that bytes written
    // beside it land in order with its own drawing.
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return std::nullopt;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (!scalePageWrites(image->format()) || !image->isDetached())
        return std::nullopt;
    // A strip drawn with Source composition lands as it is only where the painter maps the
    // view's device pixels one to one onto the image's, without opacity or a clip of its own.
    const QTransform& t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || painter.opacity() != 1.0 || painter.hasClipping())
        return std::nullopt;
    const double dx = t.dx();
    const double dy = t.dy();
    if (dx != std::trunc(dx) || dy != std::trunc(dy) || std::abs(dx) > 1 << 24
        || std::abs(dy) > 1 << 24)
        return std::nullopt;
    // A widget's paint clips to the region being painted, in the image's pixels; a painter
    // without that clip is not a widget's paint, and takes the strips.
    const QRegion clip = engine->systemClip() & image->rect();
    if (clip.isEmpty())
        return std::nullopt;
    return InPlaceTarget {image, QPoint(int(dx), int(dy)), clip};
}

void QelDisplayView::render()
{
    const QSize vp = deviceViewport();
    renderedSize_ = vp;
    dirty_ = false;
    pageArea_ = QRect();
    scanLineY_ = -1;
    const PageSource src = source();
    if (!vp.isEmpty() && !src.isEmpty()) {
        const QPoint scroll = scrollPosition();
        pageArea_ = QRect(0, 0, std::min(vp.width(), content_.width() - scroll.x()),
                          std::min(vp.height(), content_.height() - scroll.y()));
        scanLineY_ = (aScopeRowShown() + 0.5) * magnification_ - scroll.y();
    }
    updateWaveform();
}

void QelDisplayView::drawPage(QPainter& painter, const QRegion& region)
{
    const PageSource src = source();
    const QPoint scroll = scrollPosition();
    // Around the page the scaler would only write background, which a fill draws at less cost.
    const QRect page = src.isEmpty()
        ? QRect()
        : QRect(0, 0, content_.width() - scroll.x(), content_.height() - scroll.y());
    for (const QRect& r : region.subtracted(page))
        painter.fillRect(r, QColor(kBackground));
    const QRegion onPage = region & page;
    if (onPage.isEmpty())
        return;
    // Two ways, the same pixels. Into a 32-bit image under the raster engine at a whole-pixel
    // translation, without a clip or opacity of the painter's own (the window's backing store,
    // grab(), render() into such an image), the scaler writes the page into the image itself,
    // within the engine's clip: each pixel written once. Any other device, or a painter that
    // transforms, clips or fades, falls back to strips drawn through drawImage.
    if (const std::optional<InPlaceTarget> target = inPlaceTarget(painter)) {
        // What the painter would let through of the strips, written where they would land.
        const QPoint at = target->offset;
        for (const QRect& r : onPage.translated(at) & target->clip) {
            PageScaler scaler(src, magnification_, scroll, r.left() - at.x(), r.width(),
                              kBackground);
            scaler.drawRows(r.top() - at.y(), r.height(), *target->image, r.topLeft());
        }
        ++inPlaceDrawings_;
        return;
    }
    for (const QRect& r : onPage) {
        PageScaler scaler(src, magnification_, scroll, r.left(), r.width(), kBackground);
        const int rows = std::clamp(kStripBytes / (4 * r.width()), 1, r.height());
        if (strip_.width() < r.width() || strip_.height() < rows)
            strip_ = QImage(std::max(r.width(), strip_.width()), std::max(rows, strip_.height()),
                            QImage::Format_RGB32);
        for (int y = r.top(); y <= r.bottom(); y += rows) {
            const int band = std::min(rows, r.bottom() + 1 - y);
            scaler.drawRows(y, band, strip_, QPoint(0, 0));
            painter.drawImage(QPoint(r.left(), y), strip_, QRect(0, 0, r.width(), band));
        }
    }
}

void QelDisplayView::paintEvent(QPaintEvent* event)
{
    ensureLayout();
    const QRect vp = viewportRect();
    if (dirty_ || renderedSize_ != deviceViewport())
        render();
    QPainter painter(this);
    // Around the page: the corner between the bars, or all of a view without area.
    if (vp.width() < width())
        painter.fillRect(vp.width(), 0, width() - vp.width(), height(), QColor(kBackground));
    if (vp.height() < height())
        painter.fillRect(0, vp.height(), vp.width(), height() - vp.height(), QColor(kBackground));
    if (vp.isEmpty())
        return;
    // The page and the overlays over it are drawn in device pixels.
    const QRect device(QPoint(0, 0), deviceViewport());
    QRegion exposed;
    if (dpr_ == 1.0) {
        exposed = event->region() & vp;
    } else {
        for (const QRect& r : event->region() & vp)
            exposed += deviceRect(r, dpr_) & device;
        painter.save();
        painter.scale(1 / dpr_, 1 / dpr_);
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    drawPage(painter, exposed);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipRect(device);
    if (aScope_)
        drawAScope(painter);
    if (crosshair_)
        drawCrosshair(painter);
    if (dpr_ != 1.0) {
        painter.restore();
        painter.setClipRect(vp);
    }
    if (!readout_.isEmpty())
        drawReadout(painter);
    if (!statusText_.isEmpty())
        drawStatus(painter);
}
