#pragma once

#include <array>
#include <functional>

#include <QRect>
#include <QWidget>

class HistogramView;
class ImageData;
class QCheckBox;
class QLabel;
class QRadioButton;
class QTimer;
class QelImage;
struct PageStatistics;

// The statistics of the two pages of the latest grab (page 0 in the upper view, page 1 in the
// lower): minimum, maximum, mean, standard deviation, the pixels at 0 and at 255 and the
// histogram, of the whole page or of the part each view shows. A window of its own, owned by the
// main window; it never keeps the application running once the main window has closed.
class StatisticsWindow : public QWidget
{
    Q_OBJECT
public:
    // Grabs closer together than this are worked out once, for the latest of them.
    static constexpr int kMinIntervalMs = 100;

    explicit StatisticsWindow(QWidget* owner);

    // The image whose pages are measured; null for none. Borrowed: it must outlive the window or
    // be replaced first.
    void setImage(const ImageData* image);
    void setImage(const QelImage* image);
    // The image rectangle a view shows of its page; without it "Shown part" measures whole pages.
    void setShownPart(std::function<QRect(int page)> shownPart);

    // After every grab. While the window is hidden or minimized it does nothing at all; otherwise
    // it measures at once, or, within kMinIntervalMs of the last measuring, once when that
    // interval ends.
    void grabbed();
    // Shows (measuring the image as it is) or hides the window.
    void toggle();

    // How many times the pages have been measured.
    quint64 measurings() const { return measurings_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct PageControls
    {
        QLabel* lblArea = nullptr;
        QLabel* lblMinimum = nullptr;
        QLabel* lblMaximum = nullptr;
        QLabel* lblMean = nullptr;
        QLabel* lblStdDev = nullptr;
        QLabel* lblAtZero = nullptr;
        QLabel* lblAtFull = nullptr;
        HistogramView* histogram = nullptr;
    };

    void createControls();
    void connectHandlers();
    bool isShowing() const;
    void measure();
    void holdEnded();
    void showPage(PageControls& page, const PageStatistics* stats, const QString& noValues);

    const ImageData* image_ = nullptr;
    std::function<QRect(int page)> shownPart_;
    std::array<PageControls, 2> pages_;
    QRadioButton* optWholePage_ = nullptr;
    QRadioButton* optShownPart_ = nullptr;
    QCheckBox* chkLogarithmic_ = nullptr;
    QTimer* tmrHold_ = nullptr;
    bool grabWaiting_ = false;
    quint64 measurings_ = 0;
};
