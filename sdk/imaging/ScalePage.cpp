#include "ScalePage.h"

#include <algorithm>
#include <cmath>

#include "ScaleBackground.h"
#include "ScaleColumns.h"
#include "ScaleRows.h"

// The scaler in three pieces: the column map and the conversion of a source row
// (ScaleColumns), the rows that repeat (ScaleRows), and where the page ends and the background
// begins (ScaleBackground); the pixel loops they run are in ScalePixels.

bool scalePageWrites(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

struct PageScaler::Plan
{
    Plan(const PageSource& source, double m, QPoint s, int left, int width, QRgb bg)
        : src(source),
          mag(m),
          scroll(s),
          background(bg),
          drawable(!src.isEmpty() && mag > 0 && std::isfinite(mag)),
          // The page ends where its extent does, which may be a position before the mapping's
          // end.
          spanY(scaling::pageSpan(drawable, src.height, mag)),
          columns(scaling::mapColumns(drawable ? src : PageSource {}, mag, scroll.x(), left, width,
                                      scaling::pageSpan(drawable, src.width, mag).extent)),
          converter(src, columns, mag)
    { }

    PageSource src;
    double mag;
    QPoint scroll;
    QRgb background;
    bool drawable;
    scaling::PageSpan spanY;
    scaling::ColumnMap columns;
    scaling::RowConverter converter;
};

PageScaler::PageScaler(const PageSource& src, double mag, QPoint scroll, int left, int width,
                       QRgb background)
    : plan_(std::make_unique<Plan>(src, mag, scroll, left, std::max(0, width), background))
{ }

PageScaler::~PageScaler() = default;

void PageScaler::drawRows(int top, int rows, QImage& dst, QPoint at)
{
    using namespace scaling;
    Plan& p = *plan_;
    const ColumnMap& columns = p.columns;
    if (!scalePageWrites(dst.format()) || rows <= 0 || columns.width <= 0)
        return;
    // Only a band that lies wholly within the image is drawn: the columns are planned for the
    // whole width.
    const QRect area(at, QSize(columns.width, rows));
    if (!dst.rect().contains(area))
        return;

    RowTarget target(dst, area);
    const int dy = area.top() - top;
    for (int y = top; y < top + rows; ++y) {
        const int sy = columns.inside() > 0 && p.spanY.contains(y, p.scroll.y())
            ? scaledIndex(y, p.scroll.y(), p.mag)
            : -1;
        if (sy < 0 || sy >= p.src.height) {
            target.fill(y + dy, p.background);
            continue;
        }
        if (target.repeat(y + dy, sy))
            continue;
        Pixel* out = target.start(y + dy, sy);
        // Left to right: the row is written in the order of its addresses.
        fillBackground(out, columns.lead, p.background);
        p.converter.convert(p.src.bits + std::ptrdiff_t(sy) * p.src.stride, out + columns.lead);
        fillBackground(out + columns.lead + columns.inside(), columns.trail(), p.background);
        target.finish(y + dy);
    }
}

void scalePage(const PageSource& src, double mag, QPoint scroll, QImage& dst, const QRect& rect,
               QRgb background)
{
    if (!scalePageWrites(dst.format()))
        return;
    const QRect area = rect & dst.rect();
    if (area.isEmpty())
        return;
    PageScaler(src, mag, scroll, area.left(), area.width(), background)
        .drawRows(area.top(), area.height(), dst, area.topLeft());
}
