// The GenICam samples (two of the camera library's simulated cameras each) opened and grabbed by
// the main window on the SDK's own components, as a user does after choosing it in the dialog.
#include <algorithm>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/frmMain.h"
#include "platform/DropDownList.h"
#include "sdk/QelImage.h"
#include "tests/RealApp.h"
#include "tests/WindowControls.h"
#include "tests/fakes/CallLog.h"

// Drives the main window through the sample file with no fakes for the board: it opens the
// session, picks a trigger entry, presses the grab button three times and then inspects the image
// buffer. Each row builds its own RealApp, so the second row does not inherit the trigger chosen
// by the first.
class TestGenicamSample : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void grabsInNormalAndInternalTrigger_data();
    void grabsInNormalAndInternalTrigger();
};

void TestGenicamSample::grabsInNormalAndInternalTrigger_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("trigger"); // entry of the trigger list
    // The mono cameras, and the colour ones (BayerRG8 and RGB8) brought to gray.
    for (const char* sample : {"live-genicam-fake.ini", "live-genicam-fake-colour.ini"}) {
        QTest::addRow("%s, Normal", sample) << QString::fromLatin1(sample) << 0;
        QTest::addRow("%s, Internal", sample) << QString::fromLatin1(sample) << 1;
    }
}

void TestGenicamSample::grabsInNormalAndInternalTrigger()
{
#ifndef QEL_HAVE_ARAVIS
    QSKIP("built without the GenICam board");
#else
    QFETCH(QString, sample);
    QFETCH(int, trigger);
    RealApp app(QStringLiteral(QEL_SAMPLES_DIR "/") + sample);
    CallLog& log = app.log;
    frmMain& window = *app.window;
    QVERIFY2(log.messageBoxes().isEmpty(), qPrintable(log.messageBoxes().join(u' ')));
    QVERIFY(window.videoOpen());

    auto* cboTrigger = control<DropDownList>(window, "cboTrigger");
    QCOMPARE(cboTrigger->ListCount(), 3);
    cboTrigger->setListIndex(trigger);
    log.clear();
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(control<QPushButton>(window, "cmdGrab"), Qt::LeftButton);
        QVERIFY2(log.messageBoxes().isEmpty(), qPrintable(log.messageBoxes().join(u' ')));
    }
    QVERIFY(control<QLineEdit>(window, "txtGrabTime")->text().endsWith(QLatin1String("ms")));
    const ImageData& d = window.image().data();
    QCOMPARE(d.width(), 640);
    QCOMPARE(d.height(), 480);
    for (int p = 0; p < 2; ++p) {
        const auto [lo, hi] = std::minmax_element(d.page(p), d.page(p) + d.pageBytes());
        QVERIFY2(*hi - *lo >= 32, qPrintable(QStringLiteral("page %1 is flat").arg(p)));
    }
#endif
}

QTEST_MAIN(TestGenicamSample)
#include "test_genicam_sample.moc"
