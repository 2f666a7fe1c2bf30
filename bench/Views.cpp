// Drawing a page into a view: the scaler alone, a real view's repaint, both views of a grab, and
// what Qt itself offers for the same picture.

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "BenchSupport.h"
#include "Groups.h"
#include "RatioTable.h"
#include "ViewPair.h"
#include "sdk/QelImage.h"
#include "sdk/display/QelDisplayView.h"
#include "sdk/imaging/PageSource.h"
#include "sdk/imaging/ScalePage.h"

namespace bench {
namespace {

// The common tail of the benchmark names. Registration and ratio rows both build their names
// through it, because the table pairs times by exact name.
std::string viewCase(QelImageType type, PageSize page, PageSize view, double mag)
{
    return typeName(type) + "/" + sizeName(page) + "/" + sizeName(view) + "/m" + magName(mag);
}

// The floor for the other view timings: page 0 is scaled from the top left corner into a plain
// image, with no widget, event or window involved.
void scale(benchmark::State& state, QelImageType type, PageSize page, PageSize view, double mag)
{
    const auto image = noiseImage(page, type);
    const PageSource src = PageSource::of(image->data(), 0);
    QImage dst(view.width, view.height, QImage::Format_RGB32);
    for (auto _ : state) {
        scalePage(src, mag, QPoint(0, 0), dst, dst.rect(), QelDisplayView::kBackground);
        benchmark::ClobberMemory();
    }
}

// One view: ShowImage, then the paint that it asked for, at once.
void draw(benchmark::State& state, QelImageType type, PageSize page, PageSize view, double mag)
{
    const auto image = noiseImage(page, type);
    ViewPair views(view, mag);
    QelDisplayView& v = views.upper();
    v.ShowImage(*image);
    views.paintPending();
    // The first ShowImage has already been painted, so the check below sees a view in its steady
    // state. paints() adds up both views, and exactly one more means that the upper view was
    // painted once and the lower one not at all.
    const int before = views.paints();
    v.ShowImage(*image);
    views.paintPending();
    // Without this check a ShowImage whose paint came late, twice or not at all would still give a
    // plausible time. It runs before the timed loop and so costs the measurement nothing.
    if (views.paints() != before + 1) {
        state.SkipWithError("ShowImage did not lead to one paint of the view");
        return;
    }
    for (auto _ : state) {
        v.ShowImage(*image);
        views.paintPending();
    }
}

// One view: ShowImage, then all of the view and its scroll bars painted again with repaint().
void repaint(benchmark::State& state, QelImageType type, PageSize page, PageSize view, double mag)
{
    const auto image = noiseImage(page, type);
    ViewPair views(view, mag);
    QelDisplayView& v = views.upper();
    v.ShowImage(*image);
    views.paintPending();
    for (auto _ : state) {
        v.ShowImage(*image);
        // Unlike update(), repaint() paints before it returns, so this loop needs no
        // paintPending().
        v.repaint();
    }
}

// One view drawn into an image of its size through QWidget::render.
void renderToImage(benchmark::State& state, QelImageType type, PageSize page, PageSize view,
                   double mag)
{
    const auto image = noiseImage(page, type);
    ViewPair views(view, mag);
    QelDisplayView& v = views.upper();
    // As large as the whole view and not just its viewport, so scroll bars have their place in the
    // picture too. It is allocated once, outside the timed loop.
    QImage target(v.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        v.ShowImage(*image);
        // The view has a private render() of its own.
        static_cast<QWidget&>(v).render(&target);
        benchmark::ClobberMemory();
    }
}

// ShowBothPages and both views drawn.
void pair(benchmark::State& state, QelImageType type, PageSize page, PageSize view, double mag)
{
    const auto image = noiseImage(page, type);
    ViewPair views(view, mag);
    views.showBothPages(*image);
    // The pages are shown once before counting starts; the second showing must then add exactly
    // two paints, one for each view.
    const int before = views.paints();
    views.showBothPages(*image);
    if (views.paints() != before + 2) {
        state.SkipWithError("ShowBothPages did not lead to one paint of each view");
        return;
    }
    // Proves that the paints put the right pixels into the window, which a count alone cannot
    // tell. It scales both pages again, so it stays outside the timed loop.
    if (!views.showsPages(*image)) {
        state.SkipWithError("the window does not show the pages as the scaler draws them");
        return;
    }
    // The timing is meant for views that write directly into the window's image; if either of them
    // has never done so, the case is reported as an error instead of timed.
    if (views.upper().inPlaceDrawings() == 0 || views.lower().inPlaceDrawings() == 0) {
        state.SkipWithError("the views did not draw straight into the window's image");
        return;
    }
    for (auto _ : state)
        views.showBothPages(*image);
}

// Wraps the bytes of page 0 without copying them, so the image must outlive the result. The format
// is fixed at 8-bit gray, so callers pass an image of type Gray.
QImage grayPage(const QelImage& image)
{
    const ImageData& d = image.data();
    return QImage(d.page(0), d.width(), d.height(), d.stride(), QImage::Format_Grayscale8);
}

// What a user of Qt would write: the gray page drawn scaled with QPainter, nearest neighbour.
void qtDrawImage(benchmark::State& state, PageSize page, PageSize view, double mag)
{
    const auto image = noiseImage(page, QelImageType::Gray);
    const QImage gray = grayPage(*image);
    QImage dst(view.width, view.height, QImage::Format_RGB32);
    // The rectangle covers the whole scaled page, often far more than the view: 1000 pixels at
    // 10.5 make 10500. QPainter clips what falls outside dst.
    const QRectF target(0, 0, page.width * mag, page.height * mag);
    for (auto _ : state) {
        QPainter painter(&dst);
        painter.fillRect(dst.rect(), QColor(QelDisplayView::kBackground));
        painter.drawImage(target, gray);
        // Ends the painting inside the timed part, and before the painter would be destroyed, so
        // the drawing is complete when ClobberMemory is reached.
        painter.end();
        benchmark::ClobberMemory();
    }
}

// The other way with Qt: the visible part of the page cut out, scaled and made RGB32.
void qtScaled(benchmark::State& state, PageSize page, PageSize view, double mag)
{
    const auto image = noiseImage(page, QelImageType::Gray);
    const QImage gray = grayPage(*image);
    // Rounded up so that a partly visible last column or row is included, and limited to the page.
    // A view 1000 wide at 10.5 needs 95.24 columns, so 96 are cut out.
    const QRect visible(0, 0, std::min(page.width, int(std::ceil(view.width / mag))),
                        std::min(page.height, int(std::ceil(view.height / mag))));
    // The cut-out's own size times the magnification, which may go a little past the view: 96
    // columns at 10.5 become 1008 pixels for a view of 1000.
    const QSize scaled(int(std::lround(visible.width() * mag)),
                       int(std::lround(visible.height() * mag)));
    for (auto _ : state) {
        QImage out = gray.copy(visible)
                         .scaled(scaled, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                         .convertToFormat(QImage::Format_RGB32);
        // constBits() reads the pointer without detaching, so no extra copy of the picture enters
        // the time.
        benchmark::DoNotOptimize(out.constBits());
    }
}

} // namespace

// Registers the view benchmarks together with the ratio rows that compare them. The lambdas
// capture by value, so each keeps its own type, sizes and magnification after the loops have moved
// on.
void registerViewBenchmarks()
{
    constexpr PageSize kSmallPage = kPageSizes[0];
    constexpr PageSize kLargePage = kPageSizes[1];
    constexpr PageSize kFullScreen = kViewSizes[1];

    for (const PageSize view : kViewSizes) {
        for (const PageSize page : kPageSizes) {
            // The large page matters for the full-screen view, which shows more of it.
            if (page.width == kLargePage.width && view.width != kFullScreen.width)
                continue;
            for (const QelImageType type : {QelImageType::Gray, QelImageType::Bin1}) {
                for (const double mag : kMagnifications) {
                    const std::string c = viewCase(type, page, view, mag);
                    add("view/scalePage/" + c, [=](auto& s) { scale(s, type, page, view, mag); });
                    add("view/draw/" + c, [=](auto& s) { draw(s, type, page, view, mag); });
                    ratioTable().add({"Drawing a view", "view/draw/" + c, "view/scalePage/" + c, 0,
                                      "ShowImage and its paint against the scaler alone"});
                }
                // Added once per type and size, outside the magnification loop. It relies on 1 and
                // 10.5 being among kMagnifications, since otherwise no benchmark bears these
                // names. With a limit of 1.5, 1.4 ms against 1 ms is met and 1.6 ms is missed.
                ratioTable().add({"Drawing a view", "view/draw/" + viewCase(type, page, view, 10.5),
                                  "view/draw/" + viewCase(type, page, view, 1), 1.5,
                                  "magnification 10.5 against 1"});
            }
        }
        // The two other ways to paint are timed with the small gray page only; their references
        // are the view/draw cases of the same name tail registered above.
        for (const double mag : kMagnifications) {
            const QelImageType type = QelImageType::Gray;
            const std::string c = viewCase(type, kSmallPage, view, mag);
            add("view/repaint/" + c, [=](auto& s) { repaint(s, type, kSmallPage, view, mag); });
            add("view/render-to-image/" + c,
                [=](auto& s) { renderToImage(s, type, kSmallPage, view, mag); });
            ratioTable().add({"Drawing a view", "view/repaint/" + c, "view/draw/" + c, 0,
                              "repaint() of the view and its scroll bars against its own paint"});
            ratioTable().add({"Drawing a view", "view/render-to-image/" + c, "view/draw/" + c, 0,
                              "QWidget::render into a QImage against its own paint"});
        }
    }

    // Rows 4100 bytes apart: a row copy that the processor's string copy would slow down.
    {
        // An RGB32 pixel takes 4 bytes, so 1025 pixels make the row of 4100 bytes. Only the scaler
        // is timed at this width.
        const PageSize view {1025, 768};
        for (const double mag : {1.0, 10.5}) {
            const std::string c = viewCase(QelImageType::Gray, kSmallPage, view, mag);
            add("view/scalePage/" + c,
                [=](auto& s) { scale(s, QelImageType::Gray, kSmallPage, view, mag); });
        }
        ratioTable().add({"Drawing a view",
                          "view/scalePage/" + viewCase(QelImageType::Gray, kSmallPage, view, 10.5),
                          "view/scalePage/" + viewCase(QelImageType::Gray, kSmallPage, view, 1),
                          1.5, "a width whose rows copy slowly with memcpy"});
    }

    // Both views of a grab, full screen: against filling their backing images once.
    for (const PageSize page : kPageSizes) {
        for (const QelImageType type : {QelImageType::Gray, QelImageType::Bin1}) {
            for (const double mag : kMagnifications) {
                const std::string c = viewCase(type, page, kFullScreen, mag);
                add("views/showBothPages/" + c,
                    [=](auto& s) { pair(s, type, page, kFullScreen, mag); });
                // A target of 1.5 applies from magnification 2.5 upwards; below that the limit is
                // 0, and the row shows its ratio without a verdict.
                ratioTable().add({"Both views drawn, full screen", "views/showBothPages/" + c,
                                  "memset/2views/" + sizeName(kFullScreen), mag >= 2.5 ? 1.5 : 0,
                                  "against filling both backing images once"});
            }
        }
    }

    // Qt's own ways to the same picture, against the scaler.
    for (const PageSize view : kViewSizes) {
        for (const PageSize page : kPageSizes) {
            for (const double mag : kMagnifications) {
                const std::string c = viewCase(QelImageType::Gray, page, view, mag);
                add("qt/drawImage/" + c, [=](auto& s) { qtDrawImage(s, page, view, mag); });
                add("qt/scaled/" + c, [=](auto& s) { qtScaled(s, page, view, mag); });
                // Repeats the choice of cases made for view/scalePage above: the large page is
                // paired only with the full-screen view. The Qt benchmarks run for the remaining
                // cases too, but there is no scaler time to set against them.
                const bool ours = page.width == kSmallPage.width || view.width == kFullScreen.width;
                if (!ours)
                    continue;
                ratioTable().add({"Against Qt's drawing", "view/scalePage/" + c,
                                  "qt/drawImage/" + c, 0,
                                  "our scaler against QPainter::drawImage"});
                ratioTable().add({"Against Qt's drawing", "view/scalePage/" + c, "qt/scaled/" + c,
                                  0, "our scaler against QImage::scaled"});
            }
        }
    }
}

} // namespace bench
