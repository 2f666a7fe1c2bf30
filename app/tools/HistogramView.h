#pragma once

#include <array>
#include <cstdint>

#include <QWidget>

// The height in pixels of the bar of `count` in a plot `height` pixels high whose tallest bar
// counts `highest`: linear or logarithmic (log(1 + count) against log(1 + highest)). A count
// above 0 is always at least one pixel high, so that a single pixel still shows.
int histogramBarHeight(std::int64_t count, std::int64_t highest, int height, bool logarithmic);

// A 256-level histogram, levels 0 to 255 from left to right, as bars from the bottom.
class HistogramView : public QWidget
{
    Q_OBJECT
public:
    using Counts = std::array<std::int64_t, 256>;

    explicit HistogramView(QWidget* parent);

    void setCounts(const Counts& counts);
    // No counts: an empty plot.
    void clear();
    const Counts& counts() const { return counts_; }

    void setLogarithmic(bool logarithmic);
    bool isLogarithmic() const { return logarithmic_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Counts counts_ {};
    bool logarithmic_ = false;
};
