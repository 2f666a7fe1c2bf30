#include <QBackingStore>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

#include "platform/GrabTimeBox.h"
#include "platform/UiFont.h"

namespace {

// Paint events of a widget, with their regions.
class PaintSpy : public QObject
{
public:
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// Two boxes set up as the grab-time box of the main window, side by side in one shown window:
// a GrabTimeBox and a plain QLineEdit to compare it with.
struct Boxes
{
    explicit Boxes(Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter,
                   const QFont& font = QFont())
    {
        window.resize(260, 90);
        window.setTabOrder(&button, &ours);
        for (QLineEdit* box : {static_cast<QLineEdit*>(&ours), &plain}) {
            box->setAlignment(alignment);
            box->setFont(font);
            QPalette p = box->palette();
            p.setColor(QPalette::Base, p.color(QPalette::Inactive, QPalette::Window));
            box->setPalette(p);
            box->setText(QStringLiteral("0ms"));
        }
        ours.setGeometry(8, 16, 89, 21);
        plain.setGeometry(130, 16, 89, 21);
        button.setGeometry(8, 60, 80, 16);
        window.show();
        // As in the main window, where a button has the focus first.
        button.setFocus();
        settle();
        ours.installEventFilter(&paints);
    }

    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // What the window shows of a box and a margin around it, from its backing store.
    QImage shown(const QWidget& box) const
    {
        QPaintDevice* device = window.backingStore()->paintDevice();
        if (!device || device->devType() != QInternal::Image)
            return {};
        return static_cast<const QImage*>(device)
            ->copy(box.geometry().adjusted(-4, -4, 4, 4))
            .convertToFormat(QImage::Format_RGB32);
    }

    QWidget window;
    QPushButton button {&window};
    GrabTimeBox ours {&window};
    QLineEdit plain {&window};
    PaintSpy paints;
};

} // namespace

class TestGrabTimeBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsWhatSetTextShows_data();
    void showsWhatSetTextShows();
    void textSetDirectlyShowsAsSetTextShowsIt();
    void givesTheTextBackToQLineEditWhenUsed();
    void changedBoxShowsAsQLineEdit_data();
    void changedBoxShowsAsQLineEdit();
    void glyphsPlaceTextsAsTextLayoutDoes();
    void repaintsOnlyTheTextArea();
    void editedBoxTakesSetTextsWay();
};

void TestGrabTimeBox::showsWhatSetTextShows_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QFont>("font");
    QFont large = uiFont();
    large.setPointSize(11);
    large.setBold(true);
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    QTest::newRow("right, the window's font") << right << uiFont();
    QTest::newRow("right, the default font") << right << QFont();
    QTest::newRow("right, large bold") << right << large;
    QTest::newRow("left, top") << int(Qt::AlignLeft | Qt::AlignTop) << uiFont();
    QTest::newRow("centred, bottom") << int(Qt::AlignHCenter | Qt::AlignBottom) << uiFont();
}

void TestGrabTimeBox::showsWhatSetTextShows()
{
    QFETCH(int, alignment);
    QFETCH(QFont, font);
    Boxes b(Qt::Alignment(alignment), font);
    if (b.shown(b.plain).isNull())
        QSKIP("this platform's backing store is not an image");
    QSignalSpy oursChanged(&b.ours, &QLineEdit::textChanged);
    QSignalSpy plainChanged(&b.plain, &QLineEdit::textChanged);

    // Wider, as wide, the same, narrower, wider than the box and back.
    const QStringList texts = {"16.67ms", "16.68ms",   "16.68ms", "10.01ms",           "9.99ms",
                               "10.00ms", "1234.50ms", "0.00ms",  "123456789012.34ms", "5.00ms"};
    int drawnByBox = 0;
    for (const QString& text : texts) {
        b.ours.showText(text);
        b.plain.setText(text);
        b.settle();
        QCOMPARE(b.ours.text(), text);
        QCOMPARE(b.ours.cursorPosition(), b.plain.cursorPosition());
        QCOMPARE(oursChanged.count(), plainChanged.count());
        drawnByBox += b.ours.drawsItsText() ? 1 : 0;
        if (text.size() > 12)
            QVERIFY(!b.ours.drawsItsText()); // wider than the box: QLineEdit scrolls it
        if (b.shown(b.ours) != b.shown(b.plain))
            QFAIL(qPrintable(QStringLiteral("\"%1\" shows differently").arg(text)));
    }
    QCOMPARE(oursChanged.last().first().toString(), texts.last());
    // Where the font allows it, the box drew the times itself.
    if (PlainGlyphText(font).usable())
        QVERIFY(drawnByBox >= texts.size() / 2);
}

void TestGrabTimeBox::textSetDirectlyShowsAsSetTextShowsIt()
{
    Boxes b;
    b.ours.showText(QStringLiteral("16.67ms"));
    b.settle();
    const bool drawing = b.ours.drawsItsText();
    // Of the same length, a reset, and a text the box cannot draw itself.
    for (const char* text : {"16.76ms", "0ms", "n/a"}) {
        b.ours.setText(QString::fromLatin1(text));
        b.plain.setText(QString::fromLatin1(text));
        b.settle();
        if (b.shown(b.ours) != b.shown(b.plain))
            QFAIL(qPrintable(QStringLiteral("\"%1\" shows differently").arg(text)));
    }
    QVERIFY(!b.ours.drawsItsText());
    QCOMPARE(b.ours.echoMode(), QLineEdit::Normal);
    if (!drawing)
        QSKIP("the font's digits are not placed by advance and pair kerning alone");
}

// A click, a double click or the focus give the text back to QLineEdit before they act: the
// cursor, the selection and what is copied are QLineEdit's.
void TestGrabTimeBox::givesTheTextBackToQLineEditWhenUsed()
{
    Boxes b;
    b.ours.showText(QStringLiteral("16.67ms"));
    b.settle();
    if (!b.ours.drawsItsText())
        QSKIP("the font's digits are not placed by advance and pair kerning alone");
    QCOMPARE(b.ours.displayText(), QString());

    b.window.activateWindow();
    QTest::mouseDClick(&b.ours, Qt::LeftButton, {}, b.ours.rect().center());
    QVERIFY(!b.ours.drawsItsText());
    QCOMPARE(b.ours.echoMode(), QLineEdit::Normal);
    QCOMPARE(b.ours.displayText(), QStringLiteral("16.67ms"));
    QVERIFY(b.ours.hasSelectedText());
    // While it has the focus the box stays QLineEdit's, as setText would have it.
    b.ours.showText(QStringLiteral("16.68ms"));
    QVERIFY(!b.ours.drawsItsText());
    QCOMPARE(b.ours.displayText(), QStringLiteral("16.68ms"));

    // Once the focus has gone, the box draws again.
    b.button.setFocus();
    b.ours.showText(QStringLiteral("16.69ms"));
    b.settle();
    QVERIFY(b.ours.drawsItsText());
    b.plain.setText(QStringLiteral("16.69ms"));
    b.settle();
    QCOMPARE(b.shown(b.ours), b.shown(b.plain));
    b.ours.setFocus();
    QVERIFY(!b.ours.drawsItsText());
    QCOMPARE(b.ours.displayText(), QStringLiteral("16.69ms"));
}

void TestGrabTimeBox::changedBoxShowsAsQLineEdit_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("too narrow for the text") << 0;
    QTest::newRow("a larger font") << 1;
    QTest::newRow("disabled") << 2;
    QTest::newRow("aligned left") << 3;
}

// What changes the box under a text it draws itself shows as it does on a plain line edit.
void TestGrabTimeBox::changedBoxShowsAsQLineEdit()
{
    QFETCH(int, change);
    Boxes b;
    b.ours.showText(QStringLiteral("1234.56ms"));
    b.plain.setText(QStringLiteral("1234.56ms"));
    b.settle();
    if (!b.ours.drawsItsText())
        QSKIP("the font's digits are not placed by advance and pair kerning alone");
    for (QLineEdit* box : {static_cast<QLineEdit*>(&b.ours), &b.plain}) {
        switch (change) {
        case 0:
            box->resize(36, box->height());
            break;
        case 1: {
            QFont font = box->font();
            font.setPointSize(font.pointSize() + 3);
            box->setFont(font);
            break;
        }
        case 2:
            box->setEnabled(false);
            break;
        default:
            box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            break;
        }
    }
    b.settle();
    QCOMPARE(b.shown(b.ours), b.shown(b.plain));
    if (change == 0)
        QVERIFY(!b.ours.drawsItsText());
    // And the next times too.
    b.ours.showText(QStringLiteral("1234.57ms"));
    b.plain.setText(QStringLiteral("1234.57ms"));
    b.settle();
    QCOMPARE(b.shown(b.ours), b.shown(b.plain));
}

void TestGrabTimeBox::glyphsPlaceTextsAsTextLayoutDoes()
{
    for (const QFont& font : {uiFont(), QFont()}) {
        const PlainGlyphText glyphs(font);
        if (!glyphs.usable())
            continue;
        QVERIFY(glyphs.covers(QStringLiteral("-1234567890.11ms")));
        QVERIFY(!glyphs.covers(QStringLiteral("12 ms")));
        for (const char* text : {"11.11ms", "9.53ms", "-0.07ms", "1234567.89ms"}) {
            QTextLayout layout(QString::fromLatin1(text), font);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            QCOMPARE(glyphs.width(QString::fromLatin1(text)), line.naturalTextWidth());
            QCOMPARE(glyphs.ascent(), line.ascent());
        }
    }
}

void TestGrabTimeBox::repaintsOnlyTheTextArea()
{
    Boxes b;
    b.ours.showText(QStringLiteral("16.67ms"));
    b.settle();
    const QRect area = b.ours.textArea();
    QVERIFY(!area.isEmpty());
    QVERIFY(b.ours.rect().contains(area) && area != b.ours.rect());

    // As wide, wider, narrower: the frame stays as it is.
    for (const char* text : {"16.68ms", "116.68ms", "6.68ms"}) {
        b.paints.regions.clear();
        b.ours.showText(QString::fromLatin1(text));
        b.settle();
        QCOMPARE(b.paints.regions.size(), 1);
        QCOMPARE(b.paints.regions.first(), QRegion(area));
    }
    // A text wider than the box goes to QLineEdit, which scrolls it: once the whole box where the
    // box drew its text, then again only the text area.
    bool drew = b.ours.drawsItsText();
    for (const char* text : {"123456789012.34ms", "123456789012.35ms"}) {
        b.paints.regions.clear();
        b.ours.showText(QString::fromLatin1(text));
        b.settle();
        QVERIFY(!b.ours.drawsItsText());
        QCOMPARE(b.paints.regions.size(), 1);
        if (drew)
            QVERIFY(b.paints.regions.first().contains(b.ours.rect()));
        else
            QCOMPARE(b.paints.regions.first(), QRegion(area));
        drew = false;
    }
}

void TestGrabTimeBox::editedBoxTakesSetTextsWay()
{
    Boxes b;
    b.ours.showText(QStringLiteral("16.67ms"));
    b.plain.setText(QStringLiteral("16.67ms"));
    b.settle();
    b.window.activateWindow();
    b.ours.setFocus();
    b.ours.setSelection(0, 2);
    b.plain.setSelection(0, 2);
    QSignalSpy selection(&b.ours, &QLineEdit::selectionChanged);
    b.ours.showText(QStringLiteral("16.68ms"));
    b.plain.setText(QStringLiteral("16.68ms"));
    QVERIFY(!b.ours.hasSelectedText());
    QCOMPARE(selection.count(), 1);
    QCOMPARE(b.ours.cursorPosition(), b.plain.cursorPosition());
}

QTEST_MAIN(TestGrabTimeBox)
#include "test_platform_grabtimebox.moc"
