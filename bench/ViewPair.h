#pragma once

#include <memory>

#include <QImage>
#include <QObject>

#include "BenchSupport.h"

class QWidget;
class QelDisplayView;
class QelImage;

namespace bench {

// Counts the paint events that reach a widget, to prove that a forced drawing really drew.
class PaintCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The two views of the main window in a shown top-level window of their own, one above the
// other, each of `view` pixels at magnification `mag`.
class ViewPair
{
public:
    ViewPair(PageSize view, double mag);
    ~ViewPair();

    QelDisplayView& upper() { return *upper_; }
    QelDisplayView& lower() { return *lower_; }

    // The application's ShowBothPages, then both views drawn at once as the window's next paint
    // would draw them.
    void showBothPages(QelImage& image);
    // Paints now what the views have asked to be painted, as the event loop would next.
    void paintPending();
    // Paint events that reached the two views.
    int paints() const { return counter_.count; }
    // Whether the window's pixels under each view show its kept page as the scaler draws it.
    bool showsPages(const QelImage& image) const;

private:
    PaintCounter counter_;
    std::unique_ptr<QWidget> window_;
    QelDisplayView* upper_;
    QelDisplayView* lower_;
};

// An image of two pages of `size` and `type`, their gray frames made of noise.
std::unique_ptr<QelImage> noiseImage(PageSize size, QelImageType type);

} // namespace bench
