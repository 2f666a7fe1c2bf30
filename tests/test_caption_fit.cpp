// Every caption of the main window and its two dialogs fits its control in the face the program
// resolves here: the controls keep their places and sizes in twips, so a caption wider than its
// control is cut, which a screenshot does not show in a run without a screen.
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include "app/dialogs/frmFileSaveWindow.h"
#include "app/dialogs/frmSelectVideoConfFileWindow.h"
#include "platform/Services.h"
#include "platform/UiFont.h"
#include "tests/AppFixture.h"

namespace {

// A caption's width in its control's font and the width the control's style leaves it.
struct Fit
{
    QString caption;
    int needed = 0;
    int room = 0;
    int neededHeight = 0;
    int roomHeight = 0;
};

QStyleOptionButton buttonOption(const QAbstractButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        if (push->autoDefault() || push->isDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    return option;
}

// The caption of a label, button, check box or group box and its room; nullopt for other
// controls and controls without a caption.
std::optional<Fit> fitOf(const QWidget& w)
{
    const QFontMetrics metrics(w.font());
    Fit fit;
    QRect room;
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        fit.caption = label->text();
        room = label->contentsRect();
    } else if (const auto* button = qobject_cast<const QPushButton*>(&w)) {
        fit.caption = button->text();
        const QStyleOptionButton option = buttonOption(*button);
        room = w.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &w);
    } else if (const auto* check = qobject_cast<const QCheckBox*>(&w)) {
        fit.caption = check->text();
        const QStyleOptionButton option = buttonOption(*check);
        room = w.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &w);
    } else if (const auto* box = qobject_cast<const QGroupBox*>(&w)) {
        fit.caption = box->title();
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.textAlignment = box->alignment();
        // The title's place, cut to the box: the style places it without regard to the box's
        // width.
        const QRect title
            = w.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &w);
        room = title.intersected(w.rect());
    } else {
        return std::nullopt;
    }
    if (fit.caption.isEmpty())
        return std::nullopt;
    fit.needed = metrics.horizontalAdvance(fit.caption);
    fit.room = room.width();
    fit.neededHeight = metrics.height();
    fit.roomHeight = room.height();
    return fit;
}

// The captions of a window's controls that do not fit, one line each; the measured ones into
// `measured`.
QStringList clipped(const QWidget& window, QStringList& measured)
{
    QStringList out;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const std::optional<Fit> fit = fitOf(*w);
        if (!fit)
            continue;
        measured << w->objectName();
        if (fit->needed > fit->room || fit->neededHeight > fit->roomHeight)
            out << QStringLiteral("%1 \"%2\": %3 x %4 px in %5 x %6")
                       .arg(w->objectName(), fit->caption)
                       .arg(fit->needed)
                       .arg(fit->neededHeight)
                       .arg(fit->room)
                       .arg(fit->roomHeight);
    }
    return out;
}

// A window as the program makes it, at 96 dpi.
using WindowMaker = std::function<std::shared_ptr<QWidget>()>;

} // namespace

Q_DECLARE_METATYPE(WindowMaker)

class TestCaptionFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void faceIsOneTheLayoutAsksFor();
    void captionsFit_data();
    void captionsFit();

private:
    std::unique_ptr<Services> services_;
};

void TestCaptionFit::initTestCase()
{
    services_ = std::make_unique<Services>();
    services_->twipsPerPixelX = 15;
    services_->twipsPerPixelY = 15;
}

// The face the layout asks for resolves to a proportional face it names, not a fallback.
void TestCaptionFit::faceIsOneTheLayoutAsksFor()
{
    const QFontInfo face(uiFont());
    QVERIFY2(uiFont().families().contains(face.family(), Qt::CaseInsensitive),
             qPrintable(face.family()));
    QVERIFY(!face.fixedPitch());
}

void TestCaptionFit::captionsFit_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QStringList>("some"); // controls that must be among the measured ones

    QTest::newRow("frmMain") << WindowMaker([] {
        auto app = std::make_shared<AppFixture>();
        return std::shared_ptr<QWidget>(app, app->window.get());
    }) << QStringList {"Label3", "cmdResetVideoConfFile", "chkAScope", "Frame3", "cmdDisp1"};
    QTest::newRow("frmSelectVideoConfFile") << WindowMaker([this] {
        return std::shared_ptr<QWidget>(std::make_shared<frmSelectVideoConfFileWindow>(*services_));
    }) << QStringList {"Label1", "Label2", "cmdOK"};
    QTest::newRow("frmFileSave") << WindowMaker([this] {
        return std::shared_ptr<QWidget>(std::make_shared<frmFileSaveWindow>(*services_));
    }) << QStringList {"Label1", "Label2", "Label3", "cmdOK", "cmdCancel"};
}

void TestCaptionFit::captionsFit()
{
    QFETCH(WindowMaker, make);
    QFETCH(QStringList, some);
    const std::shared_ptr<QWidget> window = make();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QStringList measured;
    const QStringList cut = clipped(*window, measured);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("; "))));
    for (const QString& name : some)
        QVERIFY2(measured.contains(name), qPrintable(name));
}

QTEST_MAIN(TestCaptionFit)
#include "test_caption_fit.moc"
