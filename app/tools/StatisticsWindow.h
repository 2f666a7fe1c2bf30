#pragma once

#include <array>
#include <functional>

#include <QRect>

#include "ToolWindow.h"

class CaptureTally;
class HistogramView;
class ImageData;
class QCheckBox;
class QFormLayout;
class QLabel;
class QRadioButton;
class QTimer;
class QelImage;
struct PageStatistics;

// The statistics of the two pages of the latest grab (page 0 in the upper view, page 1 in the
// lower): minimum, maximum, mean, standard deviation, the pixels at 0 and at 255 and the
// histogram, of the whole page or of the part each view shows; and how the grabs' pages were
// taken: the skew (page 1's capture time less page 0's) of the latest grab, the mean and the
// largest of its magnitude over the last grabs, the frames each channel lost since the session
// opened and each channel's clock state where it reports one. A tool window of the main window.
class StatisticsWindow : public ToolWindow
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
    // What the session's grabs said of how their pages were taken, shown with every measuring;
    // null for nothing. Borrowed as the image is.
    void setCaptureTally(const CaptureTally* tally);

    // After every grab. While the window is hidden or minimized it does nothing at all; otherwise
    // it measures at once, or, within kMinIntervalMs of the last measuring, once when that
    // interval ends.
    void grabbed();
    // After a pan, a zoom or a resize of a view. With "Shown part" chosen and the window showing,
    // measures once the event loop has done with the change (both views moved), within the same
    // ten a second as the grabs; otherwise it does nothing.
    void viewMoved();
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
    // At once, or once the interval since the last measuring has passed.
    void measureSoon();
    void holdEnded();
    void showPage(PageControls& page, const PageStatistics* stats, const QString& noValues);
    void showCapture();

    const ImageData* image_ = nullptr;
    std::function<QRect(int page)> shownPart_;
    std::array<PageControls, 2> pages_;
    const CaptureTally* tally_ = nullptr;
    QFormLayout* captureForm_ = nullptr;
    QLabel* lblSkewLatest_ = nullptr;
    QLabel* lblSkewMean_ = nullptr;
    QLabel* lblSkewMax_ = nullptr;
    std::array<QLabel*, 2> lblLost_ {};
    std::array<QLabel*, 2> lblClock_ {};
    QRadioButton* optWholePage_ = nullptr;
    QRadioButton* optShownPart_ = nullptr;
    QCheckBox* chkLogarithmic_ = nullptr;
    QTimer* tmrHold_ = nullptr;
    QTimer* tmrViewMoved_ = nullptr;
    bool grabWaiting_ = false;
    quint64 measurings_ = 0;
};
