// The main window's four group boxes: the caption in the frame's top line, and every control at
// its inventory position inside the frame, as the style reports the frame and as it is drawn.
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>

#include "AppFixture.h"

namespace {

// The option as QGroupBox fills it for its own painting.
QStyleOptionGroupBox optionOf(const QGroupBox& box)
{
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box.alignment();
    option.subControls = QStyle::SC_GroupBoxFrame;
    if (box.isFlat())
        option.features |= QStyleOptionFrame::Flat;
    if (box.isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (!box.title().isEmpty())
        option.subControls |= QStyle::SC_GroupBoxLabel;
    return option;
}

QRect partOf(const QGroupBox& box, QStyle::SubControl part)
{
    const QStyleOptionGroupBox option = optionOf(box);
    return box.style()->subControlRect(QStyle::CC_GroupBox, &option, part, &box);
}

QString describe(const QRect& r)
{
    return QStringLiteral("(%1, %2 %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestMainWindowFrames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void frames_data();
    void frames();
};

void TestMainWindowFrames::frames_data()
{
    QTest::addColumn<double>("twipsPerPixel");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("controls");

    // 96 dpi, and 120 dpi where the inventory's twips give other pixels than the caption's font.
    for (const double tpp : {15.0, 12.0}) {
        const auto row = [tpp](const char* frame, int controls) {
            QTest::addRow("%s at %g twips per pixel", frame, tpp)
                << tpp << QString::fromLatin1(frame) << controls;
        };
        row("Frame1", 4);
        row("Frame2", 5);
        row("Frame3", 5);
        row("Frame4", 4);
    }
}

void TestMainWindowFrames::frames()
{
    QFETCH(double, twipsPerPixel);
    QFETCH(QString, frame);
    QFETCH(int, controls);
    AppFixture app(twipsPerPixel);
    app.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    auto* box = app.window->findChild<QGroupBox*>(frame);
    QVERIFY(box);

    // Every control lies inside the frame.
    const QRect contents = partOf(*box, QStyle::SC_GroupBoxContents);
    const QList<QWidget*> children = box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(children.size(), controls);
    for (const QWidget* child : children) {
        QVERIFY2(contents.contains(child->geometry()),
                 qPrintable(QStringLiteral("%1 %2 outside the contents %3")
                                .arg(child->objectName(), describe(child->geometry()),
                                     describe(contents))));
        // The frame's drawing leaves the controls as they were.
        QCOMPARE(child->style(), app.window->style());
        QCOMPARE(child->font(), app.window->font());
    }

    // The caption sits in the top line: the frame's top runs through it.
    const QRect caption = partOf(*box, QStyle::SC_GroupBoxLabel);
    const QRect outline = partOf(*box, QStyle::SC_GroupBoxFrame);
    QCOMPARE(caption.top(), 0);
    QVERIFY2(caption.top() < outline.top() && outline.top() < caption.bottom(),
             qPrintable(describe(caption) + " " + describe(outline)));
    QCOMPARE(outline.bottom(), box->height() - 1);

    // And it is drawn there: to the right of the caption, the first row that is not the
    // window's background is the frame's top.
    const QImage drawn = box->grab().toImage();
    const int x = caption.right() + (box->width() - caption.right()) / 2;
    const QRgb background = drawn.pixel(x, 0);
    int firstDrawn = -1;
    for (int y = 0; y < contents.top() && firstDrawn < 0; ++y)
        if (drawn.pixel(x, y) != background)
            firstDrawn = y;
    QCOMPARE(firstDrawn, outline.top());
}

QTEST_MAIN(TestMainWindowFrames)
#include "test_mainwindow_frames.moc"
