// The main window's "Save Image" command on the recording fakes: every way out of it, with the
// calls on the file writer in order and the one message it shows where saving fails.
#include <functional>
#include <stdexcept>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AppFixture.h"
#include "platform/FileList.h"
#include "platform/FolderList.h"
#include "platform/MessageBox.h"

using DialogAction = std::function<void(QDialog&)>;
Q_DECLARE_METATYPE(DialogAction)

namespace {

const QString kFailure
    = QStringLiteral("MsgBox(\"Preservation went wrong.\", Exclamation, \"Preservation failure\")");
const QString kShown = QStringLiteral("ShowModal(\"Save file\")");

template<class T> T* child(QDialog& dialog, const char* name)
{
    T* w = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("the save dialog has no %s", name);
    return w;
}

// The folder every row saves into: the root has no "." that would keep the default extension off.
QString folder()
{
    return QDir::toNativeSeparators(QDir::rootPath());
}

// The target path as the call trace writes it.
QString traced(const QString& path)
{
    return QString(path).replace(u'\\', QStringLiteral("\\\\"));
}

QString fileNameCall(const QString& name)
{
    return QStringLiteral("QelFileAccess1.FileName = \"%1\"").arg(traced(folder() + name));
}

// The user in the dialog: a name typed into the name box of the root folder.
void typeName(QDialog& d, const QString& name)
{
    child<FolderList>(d, "dirFile")->setPath(folder());
    QTest::keyClicks(child<QLineEdit>(d, "txtFilename"), name);
}

void clickOk(QDialog& d)
{
    QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
}

DialogAction okWith(const QString& name)
{
    return [name](QDialog& d) {
        typeName(d, name);
        clickOk(d);
    };
}

DialogAction cancelWith(const QString& name)
{
    return [name](QDialog& d) {
        typeName(d, name);
        QTest::mouseClick(child<QPushButton>(d, "cmdCancel"), Qt::LeftButton);
    };
}

DialogAction closeBoxWith(const QString& name)
{
    return [name](QDialog& d) {
        typeName(d, name);
        d.close();
    };
}

// The save window, while one exists; each save builds its own and drops it when done.
QWidget* saveWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmFileSave"))
            return w;
    return nullptr;
}

// A window with a session open on a board of type 2, the log cleared.
struct SavingApp : AppFixture
{
    SavingApp()
    {
        load();
        log.clear();
    }
};

} // namespace

class TestSaveCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:

    void exits_data();
    void exits();
    void leavingAfterAnEarlierSaveSavesNothing();
    void savesWithoutASession();
};

void TestSaveCommand::exits_data()
{
    QTest::addColumn<DialogAction>("play");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("saves");

    const QString save = QStringLiteral("QelFileAccess1.SaveImage(QelImage1)");
    const QString shot = QStringLiteral("shot");
    QTest::newRow("OK: the composed path, then the image")
        << okWith(shot) << QString() << QStringList {kShown, fileNameCall("shot.bmp"), save} << 1;
    QTest::newRow("OK with a name of its own extension")
        << okWith(QStringLiteral("shot.png")) << QString()
        << QStringList {kShown, fileNameCall("shot.png"), save} << 1;
    QTest::newRow("Cancel: nothing saved, nothing shown")
        << cancelWith(shot) << QString() << QStringList {kShown} << 0;
    QTest::newRow("close box: nothing saved, nothing shown")
        << closeBoxWith(shot) << QString() << QStringList {kShown} << 0;
    QTest::newRow("OK without a name: the dialog's own message, then the close box")
        << DialogAction([](QDialog& d) {
               clickOk(d);
               QVERIFY(d.isVisible());
               d.close();
           })
        << QString()
        << QStringList {kShown, "MsgBox(\"Please input a file name.\", Exclamation, \"Error\")"}
        << 0;
    QTest::newRow("FileName refused: the message, no SaveImage")
        << okWith(shot) << QStringLiteral("FileName")
        << QStringList {kShown, fileNameCall("shot.bmp") + " refused", kFailure} << 0;
    QTest::newRow("SaveImage refused: the message after the call")
        << okWith(shot) << QStringLiteral("SaveImage")
        << QStringList {kShown, fileNameCall("shot.bmp"), save + " refused", kFailure} << 0;
    QTest::newRow("the dialog cannot be shown: the message, nothing else")
        << DialogAction([](QDialog&) { throw std::runtime_error("no window"); }) << QString()
        << QStringList {kShown, kFailure} << 0;
}

void TestSaveCommand::exits()
{
    QFETCH(DialogAction, play);
    QFETCH(QString, refused);
    SavingApp app;
    if (!refused.isEmpty())
        app.factory.fileAccess->refused << refused;
    QString patternShown;
    app.onSaveDialog = [&](QDialog& d) {
        d.show();
        patternShown = child<FileList>(d, "filFile")->Pattern();
        play(d);
        QVERIFY(!d.isVisible());
    };
    bool dialogGoneAtFailure = true;
    app.log.onMessageBox = [&] {
        if (app.log.lines.last() == kFailure && saveWindow())
            dialogGoneAtFailure = false;
    };

    QTest::mouseClick(app.control<QPushButton>("cmdSaveImage"), Qt::LeftButton);
    QTEST(app.log.calls(), "expected");
    QTEST(app.factory.fileAccess->saves, "saves");
    QCOMPARE(patternShown, QStringLiteral("*.bmp"));
    QVERIFY(dialogGoneAtFailure);
    QVERIFY(!saveWindow());
    QVERIFY(app.window->videoOpen());
}

// Cancel and the close box empty the path even when the save before used OK.
void TestSaveCommand::leavingAfterAnEarlierSaveSavesNothing()
{
    SavingApp app;
    app.onSaveDialog = [](QDialog& d) {
        d.show();
        okWith(QStringLiteral("first"))(d);
    };
    QTest::mouseClick(app.control<QPushButton>("cmdSaveImage"), Qt::LeftButton);
    QCOMPARE(app.factory.fileAccess->saves, 1);

    for (const bool closeBox : {false, true}) {
        app.log.clear();
        app.onSaveDialog = [closeBox](QDialog& d) {
            d.show();
            const QString name = QStringLiteral("second");
            (closeBox ? closeBoxWith(name) : cancelWith(name))(d);
        };
        QTest::mouseClick(app.control<QPushButton>("cmdSaveImage"), Qt::LeftButton);
        QCOMPARE(app.log.calls(), QStringList {kShown});
    }
    QCOMPARE(app.factory.fileAccess->saves, 1);
    QCOMPARE(app.factory.fileAccess->fileName, folder() + QStringLiteral("first.bmp"));
}

// The command does not ask whether a session is open.
void TestSaveCommand::savesWithoutASession()
{
    AppFixture app;
    app.load(QString());
    app.log.clear();
    QVERIFY(!app.window->videoOpen());
    app.onSaveDialog = [](QDialog& d) {
        d.show();
        okWith(QStringLiteral("shot"))(d);
    };
    QTest::mouseClick(app.control<QPushButton>("cmdSaveImage"), Qt::LeftButton);
    QCOMPARE(
        app.log.calls(),
        (QStringList {kShown, fileNameCall("shot.bmp"), "QelFileAccess1.SaveImage(QelImage1)"}));
}

QTEST_MAIN(TestSaveCommand)
#include "test_save_command.moc"
