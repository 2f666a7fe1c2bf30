/*
 * Sets up a real window with two display views, so that drawing can be timed and checked as it
 * happens on screen. The constructor lays out and shows the views, and showBothPages gives each
 * its page and delivers the paints at once. An event filter counts those paints, while showsPages
 * compares the window's pixels with a fresh run of the scaler. noiseImage supplies the two-page
 * images to show.
 */
#include "ViewPair.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "sdk/QelImage.h"
#include "sdk/display/QelDisplayView.h"
#include "sdk/imaging/Binarize.h"
#include "sdk/imaging/ScalePage.h"

namespace bench {

bool PaintCounter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++count;
    // The base class returns false, so the paint event still goes on to the view after it is
    // counted.
    return QObject::eventFilter(watched, event);
}

ViewPair::ViewPair(PageSize view, double mag) : window_(std::make_unique<QWidget>())
{
    constexpr int kGap = 4;
    window_->resize(view.width, 2 * view.height + kGap);
    upper_ = new QelDisplayView(QStringLiteral("QelDisplayEx1"), window_.get());
    lower_ = new QelDisplayView(QStringLiteral("QelDisplayEx2"), window_.get());
    upper_->setGeometry(0, 0, view.width, view.height);
    lower_->setGeometry(0, view.height + kGap, view.width, view.height);
    window_->show();
    QCoreApplication::processEvents();
    upper_->InitWindow();
    lower_->InitWindow();
    upper_->Magnification(mag);
    lower_->Magnification(mag);
    QCoreApplication::processEvents();
    // Installed only after the window is shown and its first events are processed, so those early
    // paints stay out of the count.
    upper_->installEventFilter(&counter_);
    lower_->installEventFilter(&counter_);
}

// Defined here, where QWidget is a complete type, as the unique_ptr needs to delete it. The views
// are children of the window and are deleted with it.
ViewPair::~ViewPair() = default;

void ViewPair::showBothPages(QelImage& image)
{
    upper_->ShowImage(image);
    image.CurrentPage(1);
    lower_->ShowImage(image);
    // Puts the image back on page 0, so that the next call again gives the upper view page 0.
    image.CurrentPage(0);
    paintPending();
}

void ViewPair::paintPending()
{
    // All posted events, as the event loop takes them: left alone they pile up and every later
    // delivery searches through them.
    QCoreApplication::sendPostedEvents();
}

bool ViewPair::showsPages(const QelImage& image) const
{
    QBackingStore* store = window_->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    // Only a backing store that is a plain QImage can be read directly; with no store or another
    // kind of device the answer is false.
    if (!device || device->devType() != QInternal::Image)
        return false;
    const QImage& pixels = *static_cast<const QImage*>(device);
    for (QelDisplayView* view : {upper_, lower_}) {
        const QRect vp = view->viewportRect();
        QImage want(vp.size(), QImage::Format_RGB32);
        scalePage(PageSource::of(image.data(), view->keptPage()), view->Magnification(),
                  view->scrollPosition(), want, want.rect(), QelDisplayView::kBackground);
        // The viewport rectangle is relative to the view, so the view's position moves it into
        // window coordinates. Both sides are RGB32 before they are compared.
        const QImage got
            = pixels.copy(vp.translated(view->pos())).convertToFormat(QImage::Format_RGB32);
        if (got != want)
            return false;
    }
    return true;
}

std::unique_ptr<QelImage> noiseImage(PageSize size, QelImageType type)
{
    auto image = std::make_unique<QelImage>(QStringLiteral("QelImage1"));
    ImageData& data = image->data();
    data.shape(size.width, size.height, type);
    data.setPageCount(2);
    for (int p = 0; p < 2; ++p) {
        const PageBuffer gray = noisePage(size.bytes());
        binarize::convertPage(type, gray.data(), size.width, size.height, kThreshold, data.page(p));
    }
    data.touch();
    return image;
}

} // namespace bench
