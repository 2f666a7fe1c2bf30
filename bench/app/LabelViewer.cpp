// The reference for free run: the plain way to show two moving pages in Qt Widgets. Two QLabels,
// placed where the application's views are, get every 50 ms a new pair of 8-bit gray pages,
// each scaled to its label with QImage::scaled and handed over with QPixmap::fromImage.
// The pages are a horizontal ramp (rising on page 0, falling on page 1) with a white square
// framed in black that moves to the right at every frame, as the simulated board draws them.
// Every second it writes "frames <shown> <ms>" to standard output: the frames made and the
// milliseconds since the first.
// Usage: qel_label_viewer WIDTHxHEIGHT [Qt options]

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "bench/app/WindowSizes.h"

namespace {

class LabelViewer : public QWidget
{
public:
    LabelViewer(QSize page, const Twips& twips) : twips_(twips)
    {
        setWindowTitle(QStringLiteral("Label viewer"));
        for (int i = 0; i < 2; ++i) {
            labels_[size_t(i)] = new QLabel(this);
            pages_[size_t(i)] = QImage(page, QImage::Format_Grayscale8);
            ramps_[size_t(i)].resize(size_t(page.width()));
            for (int x = 0; x < page.width(); ++x) {
                const int rising = page.width() > 1 ? x * 255 / (page.width() - 1) : 0;
                ramps_[size_t(i)][size_t(x)] = uchar(i == 0 ? rising : 255 - rising);
            }
        }
        resize(twips_.toPixels(windowsizes::mainClient));
        connect(&timer_, &QTimer::timeout, this, &LabelViewer::showNextFrame);
        timer_.start(50);
        clock_.start();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        for (int i = 0; i < 2; ++i)
            labels_[size_t(i)]->setGeometry(twips_.viewRect(event->size(), i));
    }

private:
    void drawPage(int index)
    {
        QImage& page = pages_[size_t(index)];
        const int w = page.width();
        const int h = page.height();
        const std::vector<uchar>& ramp = ramps_[size_t(index)];
        for (int y = 0; y < h; ++y)
            std::memcpy(page.scanLine(y), ramp.data(), size_t(w));
        const int side = std::max(4, std::min(w, h) / 4);
        const int border = std::max(1, side / 16);
        const int left = int((frame_ * 8 + index * w / 2) % std::max(1, w - side));
        const int top = (h - side) / 2;
        for (int y = std::max(0, top); y < std::min(h, top + side); ++y) {
            uchar* row = page.scanLine(y) + left;
            const bool edge = y < top + border || y >= top + side - border;
            std::memset(row, edge ? 0 : 255, size_t(std::min(side, w - left)));
            if (!edge) {
                std::memset(row, 0, size_t(border));
                std::memset(row + side - border, 0, size_t(border));
            }
        }
    }

    void showNextFrame()
    {
        for (int i = 0; i < 2; ++i) {
            drawPage(i);
            QLabel* label = labels_[size_t(i)];
            label->setPixmap(
                QPixmap::fromImage(pages_[size_t(i)].scaled(label->size(), Qt::KeepAspectRatio)));
        }
        ++frame_;
        if (clock_.elapsed() >= reported_ + 1000) {
            reported_ = clock_.elapsed();
            std::printf("frames %lld %lld\n", frame_, reported_);
            std::fflush(stdout);
        }
    }

    const Twips twips_;
    std::array<QLabel*, 2> labels_ {};
    std::array<QImage, 2> pages_;
    std::array<std::vector<uchar>, 2> ramps_;
    QTimer timer_;
    QElapsedTimer clock_;
    long long frame_ = 0;
    long long reported_ = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int width = 0;
    int height = 0;
    if (argc < 2 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width < 1 || height < 1
        || width > 65536 || height > 65536) {
        std::fprintf(stderr, "usage: %s WIDTHxHEIGHT\n", argv[0]);
        return 2;
    }
    const Twips twips(*QGuiApplication::primaryScreen());
    LabelViewer viewer(QSize(width, height), twips);
    viewer.show();
    return QApplication::exec();
}
