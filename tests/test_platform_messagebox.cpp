#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "platform/Module1.h"

namespace {

struct SeenBox
{
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Reads the real box once it is open, then closes it with its OK button.
std::optional<SeenBox> showAndRead(const QString& text, MsgIcon icon, const QString& title)
{
    std::optional<SeenBox> seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = SeenBox {box->text(), box->windowTitle(), box->icon(), box->standardButtons()};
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
    void handlerGetsTheResolvedTitle();
    void modalShowingRunsTheDialog();
    void sleepPausesAndIsReplaceable();
};

void TestMessageBox::cleanup()
{
    setMsgBoxHandler({});
    setModalHandler({});
    Module1::setSleepHandler({});
    setApplicationTitle(QString());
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
    setApplicationTitle("QELSample");

    const std::optional<SeenBox> seen = showAndRead("5 : No such device", MsgIcon(icon), title);

    QVERIFY(seen.has_value());
    QCOMPARE(seen->text, QString("5 : No such device"));
    QCOMPARE(seen->title, shownTitle);
    QCOMPARE(int(seen->icon), shownIcon);
    QCOMPARE(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestMessageBox::handlerGetsTheResolvedTitle()
{
    QList<MsgBoxRequest> requests;
    setMsgBoxHandler([&](const MsgBoxRequest& r) { requests.append(r); });
    setApplicationTitle("QELSample");

    MsgBox("a");
    MsgBox("b", MsgIcon::Exclamation, "Preservation failure");

    QCOMPARE(requests.size(), 2);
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
        dialog.done(7);
    });
    QCOMPARE(showModal(dialog), 7);
    QVERIFY(!dialog.isVisible());

    QDialog* handled = nullptr;
    setModalHandler([&](QDialog& d) {
        handled = &d;
        return int(QDialog::Accepted);
    });
    QCOMPARE(showModal(dialog), int(QDialog::Accepted));
    QCOMPARE(handled, &dialog);
}

void TestMessageBox::sleepPausesAndIsReplaceable()
{
    QElapsedTimer clock;
    clock.start();
    Module1::Sleep(30);
    QVERIFY(clock.elapsed() >= 30);
    // A negative count is no pause at all, not an endless one.
    Module1::Sleep(-1);

    QList<qint32> pauses;
    Module1::setSleepHandler([&](qint32 ms) { pauses.append(ms); });
    clock.restart();
    Module1::Sleep(350);
    QCOMPARE(pauses, QList<qint32> {350});
    QVERIFY(clock.elapsed() < 350);
}

QTEST_MAIN(TestMessageBox)
#include "test_platform_messagebox.moc"
