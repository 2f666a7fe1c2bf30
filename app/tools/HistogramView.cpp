/*
 * Draws 256 counts as bars scaled to the highest of them. The setters only store what they are
 * given and ask for a repaint; paintEvent finds the highest count anew each time and gets each
 * bar's height from histogramBarHeight, which needs no widget.
 */
#include "HistogramView.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

int histogramBarHeight(std::int64_t count, std::int64_t highest, int height, bool logarithmic)
{
    // This also keeps the divisions below from dividing by zero when all counts are 0.
    if (count <= 0 || highest <= 0 || height <= 0)
        return 0;
    count = std::min(count, highest);
    const double share = logarithmic ? std::log1p(double(count)) / std::log1p(double(highest))
                                     : double(count) / double(highest);
    // For a count of 50 against 200 in 100 pixels the linear bar is 25 high and the logarithmic
    // one 74. One count against 1000 rounds to 0 on the linear scale and is raised to 1.
    return std::clamp(int(std::lround(share * height)), 1, height);
}

HistogramView::HistogramView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void HistogramView::setCounts(const Counts& counts)
{
    counts_ = counts;
    update();
}

void HistogramView::clear()
{
    counts_.fill(0);
    update();
}

void HistogramView::setLogarithmic(bool logarithmic)
{
    if (logarithmic_ == logarithmic)
        return;
    logarithmic_ = logarithmic;
    update();
}

QSize HistogramView::sizeHint() const
{
    // One column for each level, plus the frame's pixel on either side.
    return {256 + 2, 120};
}

QSize HistogramView::minimumSizeHint() const
{
    return {128 + 2, 60};
}

void HistogramView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    painter.drawRect(frame);

    const QRect plot = rect().adjusted(1, 1, -1, -1);
    if (plot.isEmpty())
        return;
    const std::int64_t highest = *std::max_element(counts_.begin(), counts_.end());
    const QColor bar = palette().text().color();
    // Level i covers the columns [i * w / 256, (i + 1) * w / 256), at least one of them.
    const int w = plot.width();
    for (int i = 0; i < 256; ++i) {
        const int h = histogramBarHeight(counts_[i], highest, plot.height(), logarithmic_);
        if (h == 0)
            continue;
        // In a plot 512 wide each level gets two columns; at 128, levels 0 and 1 share column 0
        // and the taller bar shows.
        const int x0 = plot.left() + i * w / 256;
        const int x1 = std::max(x0 + 1, plot.left() + (i + 1) * w / 256);
        painter.fillRect(QRect(x0, plot.bottom() - h + 1, x1 - x0, h), bar);
    }
}
