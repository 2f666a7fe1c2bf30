#pragma once

#include <algorithm>
#include <cmath>

#include <QRect>
#include <QScreen>
#include <QSize>

// The sizes in twips (1/1440 inch) of the application's windows and views that the reference
// programs copy, and their conversion to pixels with the screen's logical resolution, as the
// application converts them.
namespace windowsizes {

inline constexpr QSize mainClient {8490, 7965};
inline constexpr QSize configDialogClient {8070, 5010};

// The two views stacked in the right part of the main window, as its resize lays them out.
inline constexpr double viewLeft = 4320;
inline constexpr double viewTop = 60;
inline constexpr double viewGap = 50;

} // namespace windowsizes

class Twips
{
public:
    explicit Twips(const QScreen& screen)
        : perPixelX_(1440.0 / screen.logicalDotsPerInchX()),
          perPixelY_(1440.0 / screen.logicalDotsPerInchY())
    { }

    int toPixelsX(double tw) const { return int(std::lround(tw / perPixelX_)); }
    int toPixelsY(double tw) const { return int(std::lround(tw / perPixelY_)); }
    double fromPixelsX(int px) const { return px * perPixelX_; }
    double fromPixelsY(int px) const { return px * perPixelY_; }
    QSize toPixels(QSize tw) const { return {toPixelsX(tw.width()), toPixelsY(tw.height())}; }

    // The upper (0) or lower (1) view's place for a window of the given size in pixels.
    QRect viewRect(QSize window, int view) const
    {
        using namespace windowsizes;
        const double width = std::max(0.0, fromPixelsX(window.width()) - viewLeft - 200);
        const double height = std::max(0.0, (fromPixelsY(window.height()) - viewTop - 500) / 2);
        const double top = view == 0 ? viewTop : viewTop + height + viewGap;
        return {toPixelsX(viewLeft), toPixelsY(top), toPixelsX(width), toPixelsY(height)};
    }

private:
    double perPixelX_;
    double perPixelY_;
};
