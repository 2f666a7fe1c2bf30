/*
 * Checks message boxes, modal dialogs, pauses and the application title, both with the hooks of a
 * Services object and with the real behaviour behind them. The newest living Services object is
 * the one in effect. The fixture makes its own only when a test calls services(), and cleanup()
 * destroys it, so no hook outlasts its test. A real box or dialog blocks its caller, so those
 * tests queue a zero timer first, which inspects and closes it from inside its event loop.
 */
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "platform/Module1.h"
#include "platform/Services.h"
#include "platform/Twips.h"
#include "platform/UiFont.h"

namespace {

// Holds copies, not pointers into the box, because the tests read them after MsgBox() has
// returned.
struct SeenBox
{
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QFont textFont; // of the label that shows the text
};

// Reads the real box once it is open, then closes it with its OK button.
std::optional<SeenBox> showAndRead(const QString& text, MsgIcon icon, const QString& title)
{
    // Stays empty if no message box is the active modal window when the timer fires, so callers
    // check has_value() first.
    std::optional<SeenBox> seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The object name Qt itself gives to the text label. If it is not found, a default QFont
        // takes its place.
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen = SeenBox {box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                        label ? label->font() : QFont()};
        // Comes last, because the click ends the box and lets MsgBox() return.
        box->button(QMessageBox::Ok)->click();
    });
    MsgBox(text, icon, title);
    return seen;
}

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void realBoxShowsOkOnly_data();
    void realBoxShowsOkOnly();
    void realBoxInTheInterfaceFace();
    void handlerGetsTheResolvedTitle();
    void modalShowingRunsTheDialog();
    void sleepPausesAndIsReplaceable();
    void laterServicesStandInUntilDestroyed();

private:
    // The services of one test, made at its first hook.
    Services& services()
    {
        if (!services_)
            services_.emplace();
        return *services_;
    }
    // An optional, so that it can be destroyed between tests; a reference from services() holds
    // only until then.
    std::optional<Services> services_;
};

void TestMessageBox::cleanup()
{
    // Runs after each test and each data row, failed ones too. The hooks capture locals of the
    // test by reference, so they must not stay in effect for the next one.
    services_.reset();
}

void TestMessageBox::realBoxShowsOkOnly_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("shownIcon");
    QTest::addColumn<QString>("shownTitle");

    QTest::newRow("exclamation with its own title")
        << int(MsgIcon::Exclamation) << "Error" << int(QMessageBox::Warning) << "Error";
    QTest::newRow("no icon carries the application title")
        << int(MsgIcon::None) << "" << int(QMessageBox::NoIcon) << "QELSample";
}

void TestMessageBox::realBoxShowsOkOnly()
{
    QFETCH(int, icon);
    QFETCH(QString, title);
    QFETCH(int, shownIcon);
    QFETCH(QString, shownTitle);
    // Set for both rows: in the first the box's own title wins over it, in the second the empty
    // title falls back to it.
    services().applicationTitle = "QELSample";

    const std::optional<SeenBox> seen = showAndRead("5 : No such device", MsgIcon(icon), title);

    QVERIFY(seen.has_value());
    QCOMPARE(seen->text, QString("5 : No such device"));
    QCOMPARE(seen->title, shownTitle);
    QCOMPARE(int(seen->icon), shownIcon);
    QCOMPARE(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// Where the system's default face is a fixed-pitch one, the box still speaks in the windows' face.
void TestMessageBox::realBoxInTheInterfaceFace()
{
    const QFont before = QApplication::font();
    QFont fixed(QStringLiteral("Liberation Mono"));
    // Asks for another fixed-pitch face where the named one is not installed.
    fixed.setStyleHint(QFont::Monospace);
    QApplication::setFont(fixed);
    const std::optional<SeenBox> seen = showAndRead("5 : No such device", MsgIcon::None, "");
    // Put back before the first check, since a failed check leaves the function and later tests
    // would run with the fixed font.
    QApplication::setFont(before);

    QVERIFY(seen.has_value());
    // QFontInfo tells the face really used, while QFont only repeats what was asked for.
    const QFontInfo shown(seen->textFont);
    QVERIFY2(uiFont().families().contains(shown.family(), Qt::CaseInsensitive),
             qPrintable(shown.family()));
    QVERIFY(!shown.fixedPitch());
    QCOMPARE(seen->textFont.pointSizeF(), uiFont().pointSizeF());
}

void TestMessageBox::handlerGetsTheResolvedTitle()
{
    QList<MsgBoxRequest> requests;
    // With this hook set no real box opens, so the calls below return without a timer to close
    // one.
    services().onMessageBox = [&](const MsgBoxRequest& r) {
        requests.append(r);
    };
    services().applicationTitle = "QELSample";

    MsgBox("a");
    MsgBox("b", MsgIcon::Exclamation, "Preservation failure");

    QCOMPARE(requests.size(), 2);
    // MsgBox("a") gave no title, so the application title was filled in before the hook was
    // called.
    QCOMPARE(requests.at(0).title, QString("QELSample"));
    QCOMPARE(requests.at(0).icon, MsgIcon::None);
    QCOMPARE(requests.at(1).title, QString("Preservation failure"));
    QCOMPARE(requests.at(1).icon, MsgIcon::Exclamation);
    QVERIFY(!applicationTitle().isEmpty());
}

void TestMessageBox::modalShowingRunsTheDialog()
{
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.isModal());
        // 7 is neither Accepted nor Rejected, so the result can only come from this call.
        dialog.done(7);
    });
    QCOMPARE(showModal(dialog), 7);
    QVERIFY(!dialog.isVisible());

    QDialog* handled = nullptr;
    services().onModal = [&](QDialog& d) {
        handled = &d;
        return int(QDialog::Accepted);
    };
    // No timer closes the dialog this time: the hook's result comes back without a real showing.
    QCOMPARE(showModal(dialog), int(QDialog::Accepted));
    QCOMPARE(handled, &dialog);
}

void TestMessageBox::sleepPausesAndIsReplaceable()
{
    QElapsedTimer clock;
    clock.start();
    // No Services object exists yet, so this pause is real.
    Module1::Sleep(30);
    QVERIFY(clock.elapsed() >= 30);
    // A negative count is no pause at all, not an endless one.
    Module1::Sleep(-1);

    QList<qint32> pauses;
    services().onSleep = [&](qint32 ms) {
        pauses.append(ms);
    };
    clock.restart();
    Module1::Sleep(350);
    QCOMPARE(pauses, QList<qint32> {350});
    // Shows that the hook replaces the pause and is not called in addition to it.
    QVERIFY(clock.elapsed() < 350);
}

// Each object is in effect from its construction to its destruction; the one made before it takes
// over again afterwards, and with none left the real behaviour is back.
void TestMessageBox::laterServicesStandInUntilDestroyed()
{
    // Declared before the Services objects, so it outlives the hooks that write to it.
    QStringList seen;
    Services outer;
    outer.applicationTitle = "outer";
    outer.twipsPerPixelX = 12;
    outer.onSleep = [&](qint32 ms) {
        seen << QString("outer %1").arg(ms);
    };
    {
        Services inner;
        inner.onSleep = [&](qint32 ms) {
            seen << QString("inner %1").arg(ms);
        };
        QCOMPARE(&Services::current(), &inner);
        Module1::Sleep(1);
        // The inner object's empty hooks are the real behaviour, not the outer object's.
        QCOMPARE(applicationTitle(), QApplication::applicationDisplayName());
        QCOMPARE(twips::perPixelX(), twips::screenPerPixelX());
    }
    QCOMPARE(&Services::current(), &outer);
    Module1::Sleep(2);
    QCOMPARE(applicationTitle(), QString("outer"));
    // 120 twips at the outer object's 12 per pixel make 10 pixels.
    QCOMPARE(twips::toPixelsX(120), 10);
    // One entry for each Sleep(): the inner hook did not pass its call on to the outer one.
    QCOMPARE(seen, QStringList({"inner 1", "outer 2"}));
}

// Makes a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestMessageBox)
#include "test_platform_messagebox.moc"
