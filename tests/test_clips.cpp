// The video-file samples as the build makes them (build/samples: the configuration files beside
// the clips they play), opened and grabbed by the main window on the SDK's own components, as a
// user does after choosing them in the dialog. The clips play in real time, so each case grabs for
// a few seconds: past the end of the looping clips, and up to the end of the one that ends.
#include <algorithm>
#include <cstring>
#include <vector>

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/dialogs/frmSelectVideoConfFile.h"
#include "app/frmMain.h"
#include "platform/MessageBox.h"
#include "platform/Twips.h"
#include "sdk/QelFactory.h"
#include "sdk/QelImage.h"
#include "tests/GstPrivatePlugins.h"
#include "tests/RealApp.h"
#include "tests/WindowControls.h"
#include "tests/fakes/CallLog.h"

namespace {

QString builtSample(const char* name)
{
    return QDir(QStringLiteral(QEL_BUILD_DIR "/samples")).absoluteFilePath(QLatin1String(name));
}

// What the views got from one grab: both pages, or the message box of a failed grab.
struct Grabbed
{
    QString message;
    std::vector<std::uint8_t> pages[2];
};

Grabbed grabOnce(RealApp& app)
{
    app.log.clear();
    QTest::mouseClick(app.control<QPushButton>("cmdGrab"), Qt::LeftButton);
    Grabbed g;
    const QStringList boxes = app.log.messageBoxes();
    if (!boxes.isEmpty()) {
        g.message = boxes.join(QLatin1Char(' '));
        return g;
    }
    const ImageData& d = app.window->image().data();
    for (int p = 0; p < 2; ++p)
        g.pages[p].assign(d.page(p), d.page(p) + d.pageBytes());
    return g;
}

// A picture one can see: not one flat gray (a clip of zeroed test-pattern coefficients decodes
// to gray 126 everywhere), but dark and light parts far apart.
bool visible(const std::vector<std::uint8_t>& page)
{
    const auto [lo, hi] = std::minmax_element(page.begin(), page.end());
    return !page.empty() && *hi - *lo >= 64;
}

// Grabs with the Grab button every 150 ms for at most the given time or up to the first failed
// grab, checking that each page shows a visible picture that moved since the grab before.
// Returns the message of the failed grab, or an empty string.
QString grabMovingPictures(RealApp& app, int milliseconds, int& grabs)
{
    QElapsedTimer clock;
    clock.start();
    Grabbed last;
    grabs = 0;
    while (clock.elapsed() < milliseconds) {
        Grabbed g = grabOnce(app);
        if (!g.message.isEmpty())
            return g.message;
        for (int p = 0; p < 2; ++p) {
            const QString where = QStringLiteral("page %1 of grab %2 after %3 ms")
                                      .arg(p)
                                      .arg(grabs + 1)
                                      .arg(clock.elapsed());
            if (!visible(g.pages[p]))
                return where + QStringLiteral(" is flat");
            if (grabs > 0 && g.pages[p] == last.pages[p])
                return where + QStringLiteral(" did not move");
        }
        last = std::move(g);
        ++grabs;
        QTest::qWait(150);
    }
    return {};
}

} // namespace

class TestClips : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void loopingClipsMoveInEveryGrabPastTheirEnd();
    void clipThatEndsReportsCode21();

private:
    QTemporaryDir dir_; // the plugin folder and registry of the test's own
};

void TestClips::initTestCase()
{
    if (!QFileInfo::exists(builtSample("clips")))
        QSKIP("the build made no clips (gst-launch-1.0 of gstreamer1.0-tools is missing)");
#ifndef QEL_GST_PLUGIN_DIR
    QSKIP("built without the live-video board");
#else
    QVERIFY(dir_.isValid());
    QString why;
    QVERIFY2(gstprivateplugins::use(QStringLiteral(QEL_GST_PLUGIN_DIR), dir_.path(), why, true),
             qPrintable(why));
#endif
}

void TestClips::loopingClipsMoveInEveryGrabPastTheirEnd()
{
    RealApp app(builtSample("live-file.ini"));
    QVERIFY2(app.log.messageBoxes().isEmpty(), qPrintable(app.log.messageBoxes().join(' ')));
    QVERIFY(app.window->videoOpen());
    // Both clips last 6 s.
    int grabs = 0;
    const QString failure = grabMovingPictures(app, 7500, grabs);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(grabs >= 20);
}

void TestClips::clipThatEndsReportsCode21()
{
    RealApp app(builtSample("live-file-ends.ini"));
    QVERIFY2(app.log.messageBoxes().isEmpty(), qPrintable(app.log.messageBoxes().join(' ')));
    QElapsedTimer clock;
    clock.start();
    // The first channel's clip loops after 6 s, the second one's ends after 8 s.
    int grabs = 0;
    const QString failure = grabMovingPictures(app, 15000, grabs);
    QVERIFY2(failure.contains(QLatin1String("Taking-in error generating (21)")),
             qPrintable(failure.isEmpty() ? QStringLiteral("the clip did not end") : failure));
    // A user has time for many grabs before it ends.
    QVERIFY2(clock.elapsed() > 6500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(grabs >= 20);
    // Ended stays ended until the device is opened again.
    QVERIFY(grabOnce(app).message.contains(QLatin1String("(21)")));
}

QTEST_MAIN(TestClips)
#include "test_clips.moc"
