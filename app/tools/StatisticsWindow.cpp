/*
 * Measures the two pages of the current image, shows their values and histograms, and lists the
 * skew, lost frames and clock states of a capture tally. A new image, a changed choice of area and
 * the window's appearing lead to measure() directly; grabs and view moves go through
 * measureSoon(), where tmrHold_ spaces the measurements out. The image and the tally are kept as
 * pointers and read afresh each time, so they must stay valid until replaced or set to null. Grabs
 * and moves are ignored while the window is hidden or minimized, and measure() catches up when it
 * appears again.
 */
#include "StatisticsWindow.h"

#include <optional>

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "CaptureTally.h"
#include "HistogramView.h"
#include "sdk/PageStatistics.h"
#include "sdk/QelImage.h"

namespace {

QString decimal2(double v)
{
    return QString::number(v, 'f', 2);
}

QString areaText(const PageStatistics& s)
{
    return QStringLiteral("%1 x %2 at (%3, %4), %5 pixels")
        .arg(s.area.width())
        .arg(s.area.height())
        .arg(s.area.x())
        .arg(s.area.y())
        .arg(s.pixels);
}

} // namespace

StatisticsWindow::StatisticsWindow(QWidget* owner) : ToolWindow(owner)
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("QELSample - Statistics"));
    // While this timer runs, the latest spaced measurement is less than kMinIntervalMs old;
    // measureSoon() reads its active state as the signal to wait.
    tmrHold_ = new QTimer(this);
    tmrHold_->setObjectName(QStringLiteral("tmrHold"));
    tmrHold_->setSingleShot(true);
    tmrHold_->setInterval(kMinIntervalMs);
    // With an interval of 0 it fires once control is back in the event loop, and each start()
    // restarts it, so a burst of view moves handled in one go leads to a single measurement.
    tmrViewMoved_ = new QTimer(this);
    tmrViewMoved_->setObjectName(QStringLiteral("tmrViewMoved"));
    tmrViewMoved_->setSingleShot(true);
    tmrViewMoved_->setInterval(0);
    createControls();
    connectHandlers();
}

void StatisticsWindow::createControls()
{
    auto* top = new QVBoxLayout(this);

    auto* choices = new QHBoxLayout;
    optWholePage_ = new QRadioButton(QStringLiteral("Whole page"), this);
    optWholePage_->setObjectName(QStringLiteral("optWholePage"));
    optWholePage_->setChecked(true);
    optShownPart_ = new QRadioButton(QStringLiteral("Shown part"), this);
    optShownPart_->setObjectName(QStringLiteral("optShownPart"));
    chkLogarithmic_ = new QCheckBox(QStringLiteral("Logarithmic counts"), this);
    chkLogarithmic_->setObjectName(QStringLiteral("chkLogarithmic"));
    choices->addWidget(optWholePage_);
    choices->addWidget(optShownPart_);
    choices->addStretch(1);
    choices->addWidget(chkLogarithmic_);
    top->addLayout(choices);

    auto* pageRow = new QHBoxLayout;
    top->addLayout(pageRow, 1);
    const QString titles[2]
        = {QStringLiteral("Page 0 (upper view)"), QStringLiteral("Page 1 (lower view)")};
    for (int p = 0; p < 2; ++p) {
        auto* box = new QGroupBox(titles[p], this);
        box->setObjectName(QStringLiteral("fraPage%1").arg(p));
        auto* boxLayout = new QVBoxLayout(box);
        auto* form = new QFormLayout;
        boxLayout->addLayout(form);
        PageControls& c = pages_[std::size_t(p)];
        // The page number ends the object name, so the mean of page 1 is found as "lblMean1". The
        // label is handed back through the reference into pages_, where showPage() later finds it.
        const auto value = [&](QLabel*& label, const char* name, const QString& caption) {
            label = new QLabel(box);
            label->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(p));
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            form->addRow(caption, label);
        };
        value(c.lblArea, "lblArea", QStringLiteral("Area:"));
        value(c.lblMinimum, "lblMinimum", QStringLiteral("Minimum:"));
        value(c.lblMaximum, "lblMaximum", QStringLiteral("Maximum:"));
        value(c.lblMean, "lblMean", QStringLiteral("Mean:"));
        value(c.lblStdDev, "lblStdDev", QStringLiteral("Std. deviation:"));
        value(c.lblAtZero, "lblAtZero", QStringLiteral("Pixels at 0:"));
        value(c.lblAtFull, "lblAtFull", QStringLiteral("Pixels at 255:"));
        c.histogram = new HistogramView(box);
        c.histogram->setObjectName(QStringLiteral("histPage%1").arg(p));
        boxLayout->addWidget(c.histogram, 1);
        pageRow->addWidget(box);
        // Comes after the labels and the histogram exist, because showPage() writes to all of
        // them; the page then starts with dashes instead of blank labels.
        showPage(c, nullptr, QStringLiteral("no image"));
    }

    auto* capture = new QGroupBox(QStringLiteral("Capture"), this);
    capture->setObjectName(QStringLiteral("fraCapture"));
    captureForm_ = new QFormLayout(capture);
    const auto value = [&](const QString& name, const QString& caption) {
        auto* label = new QLabel(capture);
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        captureForm_->addRow(caption, label);
        return label;
    };
    lblSkewLatest_ = value(QStringLiteral("lblSkewLatest"), QStringLiteral("Skew, latest grab:"));
    lblSkewMean_ = value(QStringLiteral("lblSkewMean"), QStringLiteral("Mean |skew|:"));
    lblSkewMax_ = value(QStringLiteral("lblSkewMax"), QStringLiteral("Largest |skew|:"));
    for (int c = 0; c < 2; ++c)
        lblLost_[std::size_t(c)] = value(QStringLiteral("lblLost%1").arg(c),
                                         QStringLiteral("Frames lost, page %1:").arg(c));
    for (int c = 0; c < 2; ++c)
        lblClock_[std::size_t(c)]
            = value(QStringLiteral("lblClock%1").arg(c), QStringLiteral("Clock, page %1:").arg(c));
    top->addWidget(capture);
    // Needs both loops above done: it sets the text of every capture label and hides clock rows by
    // their label.
    showCapture();
}

void StatisticsWindow::connectHandlers()
{
    connect(tmrHold_, &QTimer::timeout, this, &StatisticsWindow::holdEnded);
    connect(tmrViewMoved_, &QTimer::timeout, this, &StatisticsWindow::measureSoon);
    // The two radio buttons share a parent and exclude each other, so this one signal reports a
    // change in either direction; connecting the other button as well would measure twice.
    connect(optShownPart_, &QRadioButton::toggled, this, [this] {
        if (isShowing())
            measure();
    });
    // Only the drawing changes, so the counts already held are kept and no page is measured again.
    connect(chkLogarithmic_, &QCheckBox::toggled, this, [this](bool on) {
        for (PageControls& c : pages_)
            c.histogram->setLogarithmic(on);
    });
}

// Stores the pointer without copying the pages. A hidden or minimized window only remembers it and
// measures when it appears.
void StatisticsWindow::setImage(const ImageData* image)
{
    image_ = image;
    if (isShowing())
        measure();
}

void StatisticsWindow::setImage(const QelImage* image)
{
    setImage(image ? &image->data() : nullptr);
}

void StatisticsWindow::setCaptureTally(const CaptureTally* tally)
{
    tally_ = tally;
    if (isShowing())
        showCapture();
}

// Measures nothing by itself: the function is first called at the next measurement. While it is
// empty, the choice "Shown part" still measures the whole page.
void StatisticsWindow::setShownPart(std::function<QRect(int page)> shownPart)
{
    shownPart_ = std::move(shownPart);
}

bool StatisticsWindow::isShowing() const
{
    return isVisible() && !isMinimized();
}

void StatisticsWindow::grabbed()
{
    measureSoon();
}

// The first request is measured at once and starts the hold; later ones during the hold only set a
// flag. With a hold of length T, requests at 0, 0.3T and 0.6T give two measurements, at 0 and at
// T.
void StatisticsWindow::measureSoon()
{
    if (!isShowing())
        return;
    if (tmrHold_->isActive()) {
        grabWaiting_ = true;
        return;
    }
    measure();
    tmrHold_->start();
}

void StatisticsWindow::viewMoved()
{
    // The whole page does not move with the view.
    if (isShowing() && optShownPart_->isChecked() && shownPart_)
        tmrViewMoved_->start();
}

// With nothing waiting the hold is not restarted, so the next grab is measured without delay.
// After a late measurement it starts again, which keeps a steady stream of grabs at one
// measurement per interval.
void StatisticsWindow::holdEnded()
{
    if (!grabWaiting_ || !isShowing())
        return;
    grabWaiting_ = false;
    // The image holds the latest grab by now: the grabs in between are passed over.
    measure();
    tmrHold_->start();
}

// Measures regardless of the hold, since grabs and moves that came while the window was hidden
// left no trace to act on.
void StatisticsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    measure();
}

// Stopping the hold lets the first grab after the next showing be measured at once, and clearing
// the flag keeps an old request from causing a measurement then.
void StatisticsWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    tmrHold_->stop();
    tmrViewMoved_->stop();
    grabWaiting_ = false;
}

// A minimized window can still count as visible and need not get a hide event, so the timers are
// stopped here as well. Leaving the minimized state measures again; a state change of a hidden
// window does nothing.
void StatisticsWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        tmrHold_->stop();
        tmrViewMoved_->stop();
        grabWaiting_ = false;
    } else if (isVisible()) {
        measure();
    }
}

void StatisticsWindow::measure()
{
    ++measurings_;
    // The function is tested along with the button, because calling an empty std::function throws.
    const bool shownPart = optShownPart_->isChecked() && shownPart_;
    for (int p = 0; p < 2; ++p) {
        PageControls& c = pages_[std::size_t(p)];
        if (!image_) {
            showPage(c, nullptr, QStringLiteral("no image"));
            continue;
        }
        // The part is asked for anew at each measurement and for each page, so it follows the
        // view's current position. No result means the image lacks that page: with a single page,
        // p = 1 shows "no page 1".
        const std::optional<PageStatistics> s = shownPart
            ? statisticsOfPage(*image_, p, shownPart_(p))
            : statisticsOfPage(*image_, p);
        if (!s) {
            showPage(c, nullptr, QStringLiteral("no page %1").arg(p));
            continue;
        }
        // The text is used only when the statistics cover no pixels, for instance when the shown
        // part misses the page.
        showPage(c, &*s, QStringLiteral("nothing shown"));
    }
    showCapture();
}

void StatisticsWindow::showCapture()
{
    // A default tally stands in when none is set, so that the labels are filled the same way in
    // both cases.
    const CaptureTally none;
    const CaptureTally& t = tally_ ? *tally_ : none;
    const auto skew = [](std::optional<qint64> ns) {
        return ns ? preciseSkewText(*ns) : QStringLiteral("-");
    };
    lblSkewLatest_->setText(skew(t.latestSkewNs()));
    const QString over = QStringLiteral(" (last %1 grabs)").arg(t.skewCount());
    // The count is tested first so that an empty tally shows a plain "-" rather than "- (last 0
    // grabs)".
    lblSkewMean_->setText(t.skewCount() ? skew(t.meanMagnitudeNs()) + over : QStringLiteral("-"));
    lblSkewMax_->setText(t.skewCount() ? skew(t.maxMagnitudeNs()) + over : QStringLiteral("-"));
    for (int c = 0; c < 2; ++c) {
        lblLost_[std::size_t(c)]->setText(QString::number(t.lost(c)));
        const QString state = t.clockState(c);
        lblClock_[std::size_t(c)]->setText(state);
        // Hides the caption together with the label; hiding the label alone would leave "Clock,
        // page 0:" standing without a value.
        captureForm_->setRowVisible(lblClock_[std::size_t(c)], !state.isEmpty());
    }
}

// A missing result and one without pixels are treated alike: noValues tells the cause in the area
// line, while the dashes and the cleared histogram remove the previous measurement's values.
void StatisticsWindow::showPage(PageControls& c, const PageStatistics* s, const QString& noValues)
{
    if (!s || s->isEmpty()) {
        c.lblArea->setText(noValues);
        for (QLabel* label :
             {c.lblMinimum, c.lblMaximum, c.lblMean, c.lblStdDev, c.lblAtZero, c.lblAtFull})
            label->setText(QStringLiteral("-"));
        c.histogram->clear();
        return;
    }
    c.lblArea->setText(areaText(*s));
    c.lblMinimum->setText(QString::number(s->minimum));
    c.lblMaximum->setText(QString::number(s->maximum));
    c.lblMean->setText(decimal2(s->mean));
    c.lblStdDev->setText(decimal2(s->stdDev));
    c.lblAtZero->setText(QString::number(s->atZero));
    c.lblAtFull->setText(QString::number(s->atFull));
    c.histogram->setCounts(s->histogram);
}
