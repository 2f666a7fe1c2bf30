// The camera's own settings: the Feature.<name> lines a file keeps, the GenICam board's rules for
// them, and the settings window (F7) on the camera seam's fake and on the camera library's
// simulated cameras, made in the process.
#include <numeric>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "app/AppLogging.h"
#include "app/tools/CameraSettingsWindow.h"
#include "app/tools/FeatureKeys.h"
#include "app/tools/OperatorTools.h"
#include "platform/HSlider.h"
#include "platform/Logging.h"
#include "sdk/CameraFeatures.h"
#include "sdk/QelImage.h"
#include "sdk/board/BoardBackendFactory.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/board/QelVideoBoard.h"
#include "tests/RealApp.h"
#include "tests/WindowControls.h"

#ifdef QEL_HAVE_GSTREAMER
#include "sdk/gst/LiveLogging.h"
#include "sdk/gst/V4l2Features.h"
#include "tests/FakeV4l2Controls.h"
#include "tests/fakes/FakeComponents.h"
#endif

#ifdef QEL_HAVE_ARAVIS
#include "sdk/genicam/GenicamBoard.h"
#include "sdk/genicam/GenicamFeatures.h"
#include "sdk/genicam/GenicamLogging.h"
#include "tests/FakeGenicamCamera.h"
#endif

namespace {

// Returns an empty array when the file can't be opened, so a missing file and an empty one look
// alike; callers compare with known non-empty bytes, which turns a missing file into a failed
// check.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when every byte was taken; Truncate drops any earlier content. The file is closed as f
// goes out of scope, so the caller may open it at once.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

#if defined(QEL_HAVE_ARAVIS) || defined(QEL_HAVE_GSTREAMER)

// Looks a row up by the feature name kept in column 0's user role, not by the text on screen,
// which can differ (a V4L2 row shows Brightness for brightness). Case matters, and hidden rows are
// found too. Returns null when the name isn't listed.
QTreeWidgetItem* row(const QTreeWidget& tree, const QString& name)
{
    // The iterator takes a non-const tree; the cast is sound because the loop only reads.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == name)
            return *it;
    }
    return nullptr;
}

// Selects the feature's row with a click, as the user does.
bool clickRow(QTreeWidget& tree, const QString& name)
{
    QTreeWidgetItem* item = row(tree, name);
    if (!item)
        return false;
    // visualItemRect is in viewport coordinates, so the row must be scrolled into view before its
    // centre can be clicked.
    tree.scrollToItem(item);
    const QRect rect = tree.visualItemRect(item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, rect.center());
    // A hidden row has no rectangle to hit, so the click misses it and this returns false. The
    // callers' QVERIFY then stops the test before it edits some other feature.
    return tree.currentItem() == item;
}

// Replaces the box's whole text and commits it with Return, as a user would. The text passes
// through the box's own validation, so a value outside the range of the selected feature can't be
// entered this way.
void typeNumber(QDoubleSpinBox& box, const QString& text)
{
    box.setFocus();
    box.selectAll();
    QTest::keyClicks(&box, text);
    QTest::keyClick(&box, Qt::Key_Return);
}

#endif

#ifdef QEL_HAVE_ARAVIS

// Builds a configuration with two channels. channel0 is put in as whole lines and must end in a
// line end, while camera1 is only the camera's name. Channel1 is there so that tests can see that
// a setting stays with its own channel.
QByteArray genicamFile(const QByteArray& channel0, const QByteArray& camera1 = "fake:W1")
{
    return "[Board]\nSource = genicam\nType = 2\nCount = 1\nPageWidth = 64\nPageHeight = 48\n\n"
           "[Channel0]\n"
        + channel0 + "\n[Channel1]\nCamera = " + camera1 + "\n";
}

// The rows the tree shows now, by feature name.
QStringList shownRows(const QTreeWidget& tree)
{
    QStringList names;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) {
        // isHidden tells only of the item's own flag, so a row counts as shown when neither it nor
        // a parent up to the top is hidden. A row under a collapsed parent still counts.
        bool shown = !(*it)->isHidden();
        for (QTreeWidgetItem* up = (*it)->parent(); shown && up; up = up->parent())
            shown = !up->isHidden();
        if (shown)
            names << (*it)->data(0, Qt::UserRole).toString();
    }
    return names;
}

// Types a value into a line edit (the number box's own included) and presses Enter.
void typeValue(QLineEdit& edit, const QString& text)
{
    edit.setFocus();
    // Without the selection the typed text would be added to the old value instead of replacing
    // it.
    edit.selectAll();
    QTest::keyClicks(&edit, text);
    QTest::keyClick(&edit, Qt::Key_Return);
}

// The main window active, so that its keys reach it.
bool activate(RealApp& app)
{
    app.window->activateWindow();
    // False when the window doesn't become active within the default timeout; a key sent then
    // could miss its shortcut.
    return QTest::qWaitForWindowActive(app.window.get());
}

// Mean of all bytes of one page. The 0.0 start value makes accumulate sum in double; an integer 0
// would sum in int, and the range needs at least one byte for the division.
double mean(const ImageData& d, int page)
{
    const std::uint8_t* p = d.page(page);
    return std::accumulate(p, p + d.pageBytes(), 0.0) / double(d.pageBytes());
}

// A board component on the seam's fake cameras "A" and "B", and a settings window on it.
struct RigSession
{
    // Registers a backend under the name that the file's Source line gives, so opening the file
    // builds a GenicamBoard on the fake rig instead of real cameras. The lambdas hold this, so the
    // session must stay where it was built.
    RigSession()
    {
        rig.add(QStringLiteral("A"));
        rig.add(QStringLiteral("B"));
        registry.add(QStringLiteral("genicam"), QStringLiteral("GenICam"), [this] {
            return std::make_unique<GenicamBoard>(rig.opener(),
                                                  [this](const QString& l) { notes << l; });
        });
        video = std::make_unique<QelVideoBoard>(QStringLiteral("QelVideo1"), registry);
    }
    // Writes the file, opens the device and returns true only for error code 0. channel0 is the
    // body of [Channel0], with a line end after each key; Channel1 is always camera B. Tests of
    // refused files rely on the false result.
    bool open(const QByteArray& channel0 = "Camera = A\n")
    {
        if (!dir.isValid())
            return false;
        // Set before the file is written, because the settings window asks for this path through
        // its callback and compares it with the target of a save.
        path = dir.filePath(QStringLiteral("rig.ini"));
        if (!writeFile(path, genicamFile(channel0, "B")))
            return false;
        video->ConfFile(path);
        video->OpenVideo();
        qint32 code = -1;
        video->GetErrorCode(code);
        return code == 0;
    }
    // Makes and shows the window on the first call and returns the same one afterwards. Call open
    // first, so that the window finds an open session when it is built.
    CameraSettingsWindow& window()
    {
        if (!settings) {
            // The path is handed over as a callback, so the window gets the value of the moment at
            // which it asks.
            settings
                = std::make_unique<CameraSettingsWindow>(nullptr, *video, [this] { return path; });
            settings->show();
        }
        return *settings;
    }
    QTreeWidget& tree() { return *control<QTreeWidget>(window(), "treFeatures"); }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // window goes before the device it watches, the device before the registry, the notes and the
    // rig that its backend uses, and the folder last.
    QTemporaryDir dir;
    QString path;
    FakeGenicamRig rig;
    // Every line the board reports through its note callback, in order of arrival; tests filter it
    // for the lines they want.
    QStringList notes;
    BackendRegistry registry;
    std::unique_ptr<QelVideoBoard> video;
    std::unique_ptr<CameraSettingsWindow> settings;
};

#endif

} // namespace

// Qt Test runs the slots in the order declared, and one with a _data partner once for each row.
// Each slot builds its own session, rig or application, so no setting is carried from one to the
// next. The slots that need cameras are compiled only with the library behind them; the merging of
// keys and the source without settings are tested in every build.
class TestCameraSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The partner is found by its name: the test's own name with _data added. Renaming one without
    // the other leaves the test without its rows.
    void keysMergeIntoTheChannelsSection_data();
    void keysMergeIntoTheChannelsSection();
#ifdef QEL_HAVE_ARAVIS
    void valuesAreCheckedAgainstTheDescription_data();
    void valuesAreCheckedAgainstTheDescription();
    void whatAFileMaySet_data();
    void whatAFileMaySet();
    void levelFilterAndSearch();
    void drivenFeaturesAreReadOnlyWhileOpen();
    void persistentFeaturesAskFirst_data();
    void persistentFeaturesAskFirst();
    void readOnlyValuesRefreshOnlyOnScreen();
    void refusalLeavesEverythingAsItWas();
    void fileKeysApplyInOrderAndRefuseOneLineEach();
    void badFeatureKeysAreRefusedUnopened_data();
    void badFeatureKeysAreRefusedUnopened();
    void simulatedCameraInTheWindow();
    void saveAsKeepsTheSettingsForTheNextOpen();
    void saveAsNeverWritesTheOpenFileOrThroughALink_data();
    void saveAsNeverWritesTheOpenFileOrThroughALink();
#endif
#ifdef QEL_HAVE_GSTREAMER
    void v4l2ControlsInTheWindow();
#endif
    void otherSourcesSaySo();
};

// Each row gives a file's bytes before and after the same two keys, GainRaw = 8 and GainAuto =
// Off, are merged into Channel0.
void TestCameraSettings::keysMergeIntoTheChannelsSection_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray head = "[Board]\nSource = genicam\n";
    QTest::newRow("appended after the section's last key, before its blank lines")
        << head + "[Channel0]\nCamera = fake:A\n\n[Channel1]\nCamera = fake:B\n"
        << head
            + "[Channel0]\nCamera = fake:A\nFeature.GainRaw = 8\nFeature.GainAuto = Off\n\n"
              "[Channel1]\nCamera = fake:B\n";
    // The section and the key are matched without regard to case. The whole old line goes, its
    // trailing comment included, and the key takes the spelling of the new one; GainAuto has no
    // old line and is appended.
    QTest::newRow("an existing key replaced in place, whatever its case")
        << head + "[channel0]\nfeature.gainraw=2 ; old\nCamera = fake:A\n"
        << head + "[channel0]\nFeature.GainRaw = 8\nCamera = fake:A\nFeature.GainAuto = Off\n";
    // The text has no line end after its last line, so merging must add one first, or the new key
    // would run on from fake:A. Channel1's GainRaw stays at 1.
    QTest::newRow("the same key in another section untouched")
        << head + "[Channel1]\nFeature.GainRaw = 1\n[Channel0]\nCamera = fake:A"
        << head
            + "[Channel1]\nFeature.GainRaw = 1\n[Channel0]\nCamera = fake:A\n"
              "Feature.GainRaw = 8\nFeature.GainAuto = Off\n";
    // New lines take the CRLF of the text around them, so the file doesn't end up with mixed line
    // ends.
    QTest::newRow("CRLF line ends kept, comments kept")
        << QByteArray("[Channel0]\r\n; the left camera\r\nCamera = fake:A\r\n")
        << QByteArray("[Channel0]\r\n; the left camera\r\nCamera = fake:A\r\nFeature.GainRaw = "
                      "8\r\nFeature.GainAuto = Off\r\n");
    QTest::newRow("a missing section added at the end")
        << head << head + "[Channel0]\nFeature.GainRaw = 8\nFeature.GainAuto = Off\n";
}

void TestCameraSettings::keysMergeIntoTheChannelsSection()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    // New keys are written in this order, so the expected texts have GainRaw before GainAuto
    // wherever both are appended.
    const std::vector<featurekeys::Key> keys
        = {{QStringLiteral("GainRaw"), QStringLiteral("8")},
           {QStringLiteral("GainAuto"), QStringLiteral("Off")}};
    QCOMPARE(featurekeys::merged(text, QStringLiteral("Channel0"), keys), expected);
    // With no keys the bytes come back unchanged: no section is added where Channel0 is missing,
    // and no line end where the last line lacks one.
    QCOMPARE(featurekeys::merged(text, QStringLiteral("Channel0"), {}), text);
}

#ifdef QEL_HAVE_ARAVIS

// All rows share the feature built in the test: a range of 10 to 20, a step of 2 for integers, and
// the entries Off and Continuous. An empty normal form means that the value must be refused.
void TestCameraSettings::valuesAreCheckedAgainstTheDescription_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("access");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("normal"); // empty: refused
    QTest::addColumn<QString>("reason");
    const int i = int(FeatureType::Integer);
    const int f = int(FeatureType::Float);
    const int rw = int(FeatureAccess::ReadWrite);
    // The spaces around the number are dropped in the normal form; 14 is 10 plus two steps of 2.
    QTest::newRow("integer on its steps") << i << rw << " 14 "
                                          << "14"
                                          << "";
    // The maximum itself is allowed, and 20 lies on the steps: 10 plus five times 2.
    QTest::newRow("integer at its maximum") << i << rw << "20"
                                            << "20"
                                            << "";
    // Steps count from the minimum: 13 is within 10 to 20, but 3 above the minimum isn't a
    // multiple of 2.
    QTest::newRow("integer off its steps") << i << rw << "13"
                                           << ""
                                           << "not on the steps of 2";
    // 22 would lie on the steps, so only the range can refuse it; the same holds for 8 in the next
    // row.
    QTest::newRow("integer above its range") << i << rw << "22"
                                             << ""
                                             << "out of range (10..20)";
    QTest::newRow("integer below its range") << i << rw << "8"
                                             << ""
                                             << "out of range (10..20)";
    // As a float this would be 10, which is in range and on the steps; an integer must be written
    // in plain digits.
    QTest::newRow("integer not a number") << i << rw << "1e1"
                                          << ""
                                          << "not a whole number";
    QTest::newRow("float inside") << f << rw << "12.25"
                                  << "12.25"
                                  << "";
    QTest::newRow("float above") << f << rw << "20.001"
                                 << ""
                                 << "out of range";
    // Number parsers commonly accept inf, so it needs a refusal of its own, with another reason
    // than the range.
    QTest::newRow("float not finite") << f << rw << "inf"
                                      << ""
                                      << "not a number";
    // 12 would pass the range and the steps, so the access alone decides here.
    QTest::newRow("read-only") << i << int(FeatureAccess::ReadOnly) << "12"
                               << ""
                               << "not writable (RO)";
    QTest::newRow("not available now") << f << int(FeatureAccess::NotAvailable) << "12"
                                       << ""
                                       << "not writable (NA)";
    // An entry is matched without regard to case, but the normal form is the feature's own
    // spelling.
    QTest::newRow("entry in another case") << int(FeatureType::Enumeration) << rw << "continuous"
                                           << "Continuous"
                                           << "";
    // The reason lists the entries on offer, so the user can correct the value without looking
    // them up.
    QTest::newRow("no such entry") << int(FeatureType::Enumeration) << rw << "Once"
                                   << ""
                                   << "no entry Once; it offers Off, Continuous";
    QTest::newRow("boolean 1") << int(FeatureType::Boolean) << rw << "1"
                               << "true"
                               << "";
    QTest::newRow("boolean FALSE") << int(FeatureType::Boolean) << rw << "FALSE"
                                   << "false"
                                   << "";
    QTest::newRow("boolean yes") << int(FeatureType::Boolean) << rw << "yes"
                                 << ""
                                 << "neither true nor false";
    // The feature is writable, so it is refused for its type and not for its access.
    QTest::newRow("a command is not written")
        << int(FeatureType::Command) << int(FeatureAccess::WriteOnly) << "1"
        << ""
        << "a command is run";
}

void TestCameraSettings::valuesAreCheckedAgainstTheDescription()
{
    QFETCH(int, type);
    QFETCH(int, access);
    QFETCH(QString, value);
    QFETCH(QString, normal);
    QFETCH(QString, reason);
    CameraFeature feature;
    feature.name = QStringLiteral("Knob");
    feature.type = FeatureType(type);
    feature.access = FeatureAccess(access);
    // The range is set for every type, but rows for enumerations and booleans expect no range
    // check. The step is set for integers alone, so 12.25 passes as a float.
    feature.min = 10;
    feature.max = 20;
    if (feature.type == FeatureType::Integer)
        feature.increment = 2;
    feature.entries = QStringList {QStringLiteral("Off"), QStringLiteral("Continuous")};
    QString got;
    QString why;
    // The return value must agree with the normal form: true exactly where the row has one. After
    // a refusal got must still be empty, which the next check proves.
    QCOMPARE(genicamfeatures::checkValue(feature, value, got, why), !normal.isEmpty());
    QCOMPARE(got, normal);
    // The reason must start with the feature's name, since it is shown and logged without other
    // context. Accepted rows give no reason and skip this check.
    if (!reason.isEmpty())
        QVERIFY2(why.startsWith(QLatin1String("Knob: ")) && why.contains(reason), qPrintable(why));
}

// Each refused row names the one trait that should refuse it. Type, access, name and category can
// each do so, and the allowed rows show that a plain writable value passes.
void TestCameraSettings::whatAFileMaySet_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("access");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("allowed");
    const int rw = int(FeatureAccess::ReadWrite);
    QTest::newRow("gain") << "GainRaw" << int(FeatureType::Integer) << rw << "AnalogControl"
                          << true;
    // No category at all isn't a ground for refusal, which matters for the two IP rows at the end.
    QTest::newRow("frame rate") << "AcquisitionFrameRate" << int(FeatureType::Float) << rw << ""
                                << true;
    QTest::newRow("enumeration") << "GainAuto" << int(FeatureType::Enumeration) << rw
                                 << "AnalogControl" << true;
    QTest::newRow("boolean") << "ReverseX" << int(FeatureType::Boolean) << rw
                             << "ImageFormatControl" << true;
    QTest::newRow("a command") << "TriggerSoftware" << int(FeatureType::Command)
                               << int(FeatureAccess::WriteOnly) << "AcquisitionControl" << false;
    QTest::newRow("a string") << "DeviceUserID" << int(FeatureType::String) << rw << "DeviceControl"
                              << false;
    QTest::newRow("read-only") << "DeviceTemperature" << int(FeatureType::Float)
                               << int(FeatureAccess::ReadOnly) << "DeviceControl" << false;
    // A writable integer in an ordinary category: it is refused because the device sets the width
    // itself, and a file's value would contradict the page size.
    QTest::newRow("driven by the device")
        << "Width" << int(FeatureType::Integer) << rw << "ImageFormatControl" << false;
    QTest::newRow("trigger driven")
        << "TriggerSource" << int(FeatureType::Enumeration) << rw << "AcquisitionControl" << false;
    QTest::newRow("transport layer")
        << "PacketDelay" << int(FeatureType::Integer) << rw << "TransportLayerControl" << false;
    QTest::newRow("user set") << "UserSetDefault" << int(FeatureType::Enumeration) << rw
                              << "UserSetControl" << false;
    QTest::newRow("file access") << "FileOpenMode" << int(FeatureType::Enumeration) << rw
                                 << "FileAccessControl" << false;
    // Without a category only the name can give it away, so the rule for IP settings can't rest on
    // TransportLayerControl alone.
    QTest::newRow("IP, outside its category")
        << "GevCurrentIPConfigurationDHCP" << int(FeatureType::Boolean) << rw << "" << false;
    QTest::newRow("persistent IP")
        << "GevPersistentIPAddress" << int(FeatureType::Integer) << rw << "" << false;
}

void TestCameraSettings::whatAFileMaySet()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(int, access);
    QFETCH(QString, category);
    QFETCH(bool, allowed);
    CameraFeature feature;
    feature.name = name;
    feature.type = FeatureType(type);
    feature.access = FeatureAccess(access);
    // The category is the path from Root down to the feature's own; an empty column leaves the
    // list empty.
    if (!category.isEmpty())
        feature.category = QStringList {QStringLiteral("Root"), category};
    // An empty string means that the feature may be set from a file; otherwise the string is the
    // reason for refusing it.
    const QString why = genicamfeatures::refusedFromFile(feature);
    QVERIFY2(why.isEmpty() == allowed, qPrintable(why));
}

// The level box goes from beginner (0) over expert (1) to guru (2), and each level adds to the one
// before it. The lists hold categories and features together, in the order of the tree.
void TestCameraSettings::levelFilterAndSearch()
{
    RigSession s;
    QVERIFY(s.open());
    QTreeWidget& tree = s.tree();
    auto* level = control<QComboBox>(s.window(), "cboVisibility");
    auto* search = control<QLineEdit>(s.window(), "txtSearch");
    const QStringList beginner
        = {"ImageFormatControl", "Width", "PixelFormat",   "AcquisitionControl", "TriggerMode",
           "AnalogControl",      "Gain",  "DeviceControl", "DeviceTemperature"};
    QCOMPARE(shownRows(tree), beginner);
    level->setCurrentIndex(1);
    // The first seven names end with Gain, so Gamma is slotted in after it, still under
    // AnalogControl. UserSetControl appears only now: a category is hidden while all of its
    // features are.
    const QStringList expert = beginner.mid(0, 7) + QStringList("Gamma") + beginner.mid(7)
        + QStringList({"UserSetControl", "UserSetSave"});
    QCOMPARE(shownRows(tree), expert);
    level->setCurrentIndex(2);
    const QStringList guru = shownRows(tree);
    QVERIFY(guru.contains("DeviceReset") && guru.contains("GevPersistentIPAddress"));
    QVERIFY2(!guru.contains("DeviceRegisterSecret"), "an invisible feature is never listed");

    // A search keeps the categories of what it finds, and still honours the level.
    QTest::keyClicks(search, QStringLiteral("gam"));
    // The search ignores case and matches part of a name: gam finds Gamma but not Gain.
    // AnalogControl stays because it holds the match.
    QCOMPARE(shownRows(tree), QStringList({"AnalogControl", "Gamma"}));
    level->setCurrentIndex(0);
    // Gamma is an expert feature, so at the beginner level nothing matches, and its category goes
    // as well.
    QCOMPARE(shownRows(tree), QStringList());
    search->clear();
    QCOMPARE(shownRows(tree), beginner);
}

void TestCameraSettings::drivenFeaturesAreReadOnlyWhileOpen()
{
    RigSession s;
    QVERIFY(s.open());
    QTreeWidget& tree = s.tree();
    for (const QString& name :
         {QStringLiteral("Width"), QStringLiteral("PixelFormat"), QStringLiteral("TriggerMode")}) {
        QVERIFY(clickRow(tree, name));
        // Column 6 holds the access. Only the start is compared, as more text may follow the RO of
        // a feature that the device drives.
        QVERIFY(row(tree, name)->text(6).startsWith(QLatin1String("RO")));
        QVERIFY(!control<QDoubleSpinBox>(s.window(), "spnValue")->isEnabled());
        QVERIFY(!control<QComboBox>(s.window(), "cboEntry")->isEnabled());
    }
    // The count is taken before the direct write below, so an attempt that reached the camera
    // would show even if the camera ignored it.
    const int writes = s.rig.writesSoFar();
    QString why;
    // Goes past the window to the feature object itself: the refusal must hold there too, not just
    // in the disabled editors.
    QVERIFY(!s.video->features(0)->write(QStringLiteral("Width"), QStringLiteral("32"), why));
    QVERIFY2(why.contains(QLatin1String("the capture device sets it")), qPrintable(why));
    QCOMPARE(s.rig.writesSoFar(), writes);
    // A writable feature of the camera's own is edited with the number box.
    QVERIFY(clickRow(tree, QStringLiteral("Gain")));
    typeNumber(*control<QDoubleSpinBox>(s.window(), "spnValue"), QStringLiteral("6.5"));
    QCOMPARE(s.rig.state(QStringLiteral("A")).numbers.at(QStringLiteral("Gain")), 6.5);
    QCOMPARE(row(tree, QStringLiteral("Gain"))->text(1), QStringLiteral("6.5"));
    // Both cameras have a Gain; the window works on the selected channel, so B must still have its
    // starting value.
    QCOMPARE(s.rig.state(QStringLiteral("B")).numbers.at(QStringLiteral("Gain")), 0.0);
}

void TestCameraSettings::persistentFeaturesAskFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("answered No: nothing sent") << false;
    QTest::newRow("answered Yes: sent") << true;
}

void TestCameraSettings::persistentFeaturesAskFirst()
{
    QFETCH(bool, yes);
    RigSession s;
    QVERIFY(s.open());
    QStringList asked;
    Services services;
    // Stands in for the user: it notes each dialog's name and returns the button as the dialog's
    // result, so nothing waits for a click.
    services.onModal = [&](QDialog& dialog) {
        asked << dialog.objectName();
        return int(yes ? QMessageBox::Yes : QMessageBox::No);
    };
    // The guru level, since GevPersistentIPAddress has no visible row below it and clickRow would
    // fail.
    control<QComboBox>(s.window(), "cboVisibility")->setCurrentIndex(2);
    const int writes = s.rig.writesSoFar();
    QVERIFY(clickRow(s.tree(), QStringLiteral("UserSetSave")));
    QTest::mouseClick(control<QPushButton>(s.window(), "cmdExecute"), Qt::LeftButton);
    QVERIFY(clickRow(s.tree(), QStringLiteral("GevPersistentIPAddress")));
    typeNumber(*control<QDoubleSpinBox>(s.window(), "spnValue"), QStringLiteral("42"));
    // Gain is neither persistent nor destructive: no question.
    QVERIFY(clickRow(s.tree(), QStringLiteral("Gain")));
    typeNumber(*control<QDoubleSpinBox>(s.window(), "spnValue"), QStringLiteral("3"));

    // Both questions come whatever the answer: a No to the first doesn't spare the user the
    // second, and Gain adds none.
    QCOMPARE(asked, QStringList({"dlgConfirmFeature", "dlgConfirmFeature"}));
    QCOMPARE(s.rig.log().contains(QStringLiteral("A:UserSetSave")), yes);
    QCOMPARE(s.rig.state(QStringLiteral("A")).numbers.at(QStringLiteral("GevPersistentIPAddress")),
             yes ? 42.0 : 0.0);
    // A command that is run counts as a write. With Yes these are UserSetSave, the address and
    // Gain, so 3; with No only Gain gets through, so 1.
    QCOMPARE(s.rig.writesSoFar() - writes, yes ? 3 : 1);
}

void TestCameraSettings::readOnlyValuesRefreshOnlyOnScreen()
{
    RigSession s;
    QVERIFY(s.open());
    QTreeWidget& tree = s.tree();
    // The item is held across the refreshes, so they must update its text in place; a rebuilt tree
    // would leave this pointer dangling.
    QTreeWidgetItem* temperature = row(tree, QStringLiteral("DeviceTemperature"));
    QVERIFY(temperature);
    const QString before = temperature->text(1);
    // Within two refresh periods it is read at most twice, and shown anew.
    QTRY_VERIFY_WITH_TIMEOUT(temperature->text(1) != before, 3 * CameraSettingsWindow::kRefreshMs);
    // Two more periods after the first change, so that the counter must go on rising with nobody
    // touching the window.
    QTest::qWait(2 * CameraSettingsWindow::kRefreshMs);
    const quint64 reads = s.window().refreshedReads();
    // The wait for the change takes up to three periods and the one after it two, so five reads
    // fit and the bound of 6 leaves one over. More would mean reading faster than once a period.
    QVERIFY2(reads >= 2 && reads <= 6, qPrintable(QString::number(reads)));

    // Filtered out, or the window hidden: never read.
    QTest::keyClicks(control<QLineEdit>(s.window(), "txtSearch"), QStringLiteral("Gain"));
    // The extra 100 ms lets a refresh that falls due at the very end still run and be counted.
    QTest::qWait(2 * CameraSettingsWindow::kRefreshMs + 100);
    QCOMPARE(s.window().refreshedReads(), reads);
    // The filter is cleared so that hiding the window is the only thing left to stop the reads. No
    // events run between the two calls, so no refresh can slip in.
    control<QLineEdit>(s.window(), "txtSearch")->clear();
    s.window().hide();
    QTest::qWait(2 * CameraSettingsWindow::kRefreshMs + 100);
    QCOMPARE(s.window().refreshedReads(), reads);
}

void TestCameraSettings::refusalLeavesEverythingAsItWas()
{
    RigSession s;
    QVERIFY(s.open());
    QTreeWidget& tree = s.tree();
    QVERIFY(clickRow(tree, QStringLiteral("Gain")));
    const qellog::Capture capture(lcSdkGenicam());
    // The camera goes after its row was selected, so the first request to fail is the write itself
    // and not a read made for the selection.
    s.rig.unplug(QStringLiteral("A"));
    typeNumber(*control<QDoubleSpinBox>(s.window(), "spnValue"), QStringLiteral("5"));
    const QString status = control<QLabel>(s.window(), "lblStatus")->text();
    QCOMPARE(status, QStringLiteral("the camera does not answer"));
    // One refusal gives exactly one log line, with the channel and the camera in front of the
    // reason that the window shows.
    QCOMPARE(capture.lines(), QStringList("genicam: Channel0 (A): the camera does not answer"));
    QCOMPARE(s.rig.state(QStringLiteral("A")).numbers.at(QStringLiteral("Gain")), 0.0);
    // The box falls back to the value the camera still has; keeping the typed 5 would show a
    // setting that was never made.
    QCOMPARE(control<QDoubleSpinBox>(s.window(), "spnValue")->value(), 0.0);

    // Once the session is closed, the window's object refuses instead of reaching the camera.
    const std::shared_ptr<CameraFeatures> held = s.video->features(0);
    // The shared pointer keeps the feature object alive beyond the session, so a late write must
    // be answered by the object itself, not by a camera that is gone.
    s.video->CloseVideo();
    QString why;
    QVERIFY(!held->write(QStringLiteral("Gain"), QStringLiteral("1"), why));
    QCOMPARE(why, QStringLiteral("the session is closed"));
    // Makes the window look at the session again; it must drop every row, since they describe a
    // camera that is no longer open.
    s.window().followSession();
    QCOMPARE(control<QLabel>(s.window(), "lblSummary")->text(),
             QStringLiteral("the device is not open"));
    QCOMPARE(tree.topLevelItemCount(), 0);
}

// A key the camera can't take is reported and passed over; it neither fails the open nor stops the
// keys after it.
void TestCameraSettings::fileKeysApplyInOrderAndRefuseOneLineEach()
{
    RigSession u;
    // Eight keys, of which only Gamma is acceptable. The other seven each fail for a reason of
    // their own, or for a different kind of feature.
    QVERIFY(u.open("Camera = A\nFeature.Gamma = 1.5\nFeature.Width = 32\nFeature.UserSetSave = 1\n"
                   "Feature.Gain = 99\nFeature.DeviceTemperature = 3\nFeature.NoSuch = 1\n"
                   "Feature.GevPersistentIPAddress = 7\nFeature.TriggerMode = On\n"));
    // Only the refusals of the keys, one line each, in file order.
    const QStringList notes = u.notes.filter(QStringLiteral("Feature."));
    QCOMPARE(notes.size(), 7);
    // Fragments, compared by position with the notes: the index ties each refusal to its place in
    // the file, and the rest of the wording stays free.
    const char* expected[] = {"Channel0.Feature.Width: 32 refused, not set: the capture device",
                              "Channel0.Feature.UserSetSave: 1 refused, not set: a command",
                              "Channel0.Feature.Gain: 99 refused, not set: Gain: 99 is out of "
                              "range (0..24)",
                              "Channel0.Feature.DeviceTemperature: 3 refused, not set: it is not "
                              "writable (RO)",
                              "Channel0.Feature.NoSuch: 1 refused, not set: the camera has no "
                              "feature NoSuch",
                              "Channel0.Feature.GevPersistentIPAddress: 7 refused",
                              "Channel0.Feature.TriggerMode: On refused, not set: the capture"};
    for (int i = 0; i < 7; ++i)
        QVERIFY2(notes[i].contains(QLatin1String(expected[i])), qPrintable(notes[i]));
    const FakeGenicamRig::State& a = u.rig.state(QStringLiteral("A"));
    QCOMPARE(a.numbers.at(QStringLiteral("Gamma")), 1.5);
    QCOMPARE(a.numbers.at(QStringLiteral("Gain")), 0.0);
    // 64 is the PageWidth of the file, so the device's own value stands and the key's 32 was never
    // applied.
    QCOMPARE(a.numbers.at(QStringLiteral("Width")), 64.0);
    QCOMPARE(a.entries.at(QStringLiteral("TriggerMode")), QStringLiteral("Off"));
    QVERIFY(!u.rig.log().contains(QStringLiteral("A:UserSetSave")));
}

// Here the key itself is malformed, which is an error in the file and refuses the open. A
// well-formed key with an unsuitable value is only noted, as the test before this one shows.
void TestCameraSettings::badFeatureKeysAreRefusedUnopened_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no name") << QByteArray("Feature. = 1\n")
                             << "Channel0.Feature.: '' is not a GenICam feature name";
    QTest::newRow("a name with a dot")
        << QByteArray("Feature.Gain.Raw = 1\n") << "'Gain.Raw' is not a GenICam feature name";
    QTest::newRow("no value") << QByteArray("Feature.Gain =\n")
                              << "Channel0.Feature.Gain: no value given";
    // One letter too many in the prefix: the key isn't taken for a feature, and the board doesn't
    // pass over keys it can't place.
    QTest::newRow("a key the board does not know")
        << QByteArray("Features.Gain = 1\n") << "Channel0.Features.Gain: unknown key";
}

void TestCameraSettings::badFeatureKeysAreRefusedUnopened()
{
    QFETCH(QByteArray, keys);
    QFETCH(QString, reason);
    RigSession s;
    const qellog::Capture capture(lcSdkBoard());
    QVERIFY(!s.open("Camera = A\n" + keys));
    QCOMPARE(capture.lines().size(), 1);
    QVERIFY2(capture.lines().constFirst().contains(reason), qPrintable(capture.lines().join('\n')));
    // The file is checked before any camera is touched, so a bad key can't leave one opened or
    // half set.
    QCOMPARE(s.rig.opensSoFar(), 0);
}

void TestCameraSettings::simulatedCameraInTheWindow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fake.ini"));
    // Channel1 gets the default fake:W1, so the two channels have cameras of their own.
    QVERIFY(writeFile(path, genicamFile("Camera = fake:W0\n")));
    RealApp app(path);
    frmMain& window = *app.window;
    QVERIFY(window.videoOpen());
    QVERIFY(activate(app));
    QTest::keyClick(&window, Qt::Key_F7);
    CameraSettingsWindow* settings = window.operatorTools().cameraSettingsWindow();
    QVERIFY(settings && settings->isVisible());
    QTreeWidget& tree = *control<QTreeWidget>(*settings, "treFeatures");
    for (const char* name : {"DeviceControl", "DeviceVendorName", "GainRaw", "GainAuto",
                             "AcquisitionFrameRate", "TriggerSoftware", "PixelFormat"})
        QVERIFY2(row(tree, QLatin1String(name)), name);
    // Column 4 is the range, here as the simulated camera describes it.
    QCOMPARE(row(tree, QStringLiteral("GainRaw"))->text(4), QStringLiteral("0 .. 10"));
    QCOMPARE(row(tree, QStringLiteral("SensorWidth"))->text(6), QStringLiteral("RO"));

    // Remembered so that the end of the test can show that nothing done in this window moved the
    // main window's exposure.
    const int exposure = control<HSlider>(window, "sldExposure")->Value();
    // Grabs through the main window's button and returns the mean brightness of page 0, so the
    // gain is judged by the picture and not just by the value read back.
    auto grabMean = [&] {
        QTest::mouseClick(control<QPushButton>(window, "cmdGrab"), Qt::LeftButton);
        return mean(window.image().data(), 0);
    };
    const double before = grabMean();
    QVERIFY(clickRow(tree, QStringLiteral("GainRaw")));
    auto* number = control<QDoubleSpinBox>(*settings, "spnValue");
    // Selecting a row gives the box that feature's range; typing before the selection would be
    // held to the range of another one.
    QCOMPARE(number->maximum(), 10.0);
    typeNumber(*number, QStringLiteral("8"));
    QCOMPARE(row(tree, QStringLiteral("GainRaw"))->text(1), QStringLiteral("8"));
    const double after = grabMean();
    // A margin of 40 on bytes of 0 to 255: the gain must plainly reach the sensor, and small
    // differences between two grabs can't pass for it.
    QVERIFY2(after > before + 40, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));

    QVERIFY(clickRow(tree, QStringLiteral("AcquisitionFrameRate")));
    typeNumber(*number, QStringLiteral("12.5"));
    // GainRaw and AcquisitionFrameRate, once each; only values set in this window count as
    // changed.
    QCOMPARE(settings->changedKeys().size(), std::size_t(2));
    QCOMPARE(row(tree, QStringLiteral("AcquisitionFrameRate"))->text(1).toDouble(), 12.5);

    QVERIFY(clickRow(tree, QStringLiteral("TriggerSoftware")));
    QTest::mouseClick(control<QPushButton>(*settings, "cmdExecute"), Qt::LeftButton);
    QCOMPARE(control<QLabel>(*settings, "lblStatus")->text(),
             QStringLiteral("TriggerSoftware done"));

    // The camera refuses a string longer than its register: its reason, in the window and the
    // log; nothing else moves.
    const qellog::Capture capture(lcSdkGenicam());
    QVERIFY(clickRow(tree, QStringLiteral("TestStringReg")));
    const QString kept = row(tree, QStringLiteral("TestStringReg"))->text(1);
    // 40 characters are more than the camera's register holds. The line edit lets them through, so
    // it is the camera that refuses.
    typeValue(*control<QLineEdit>(*settings, "txtValue"), QString(40, u'x'));
    const QString status = control<QLabel>(*settings, "lblStatus")->text();
    QVERIFY2(status.contains(QLatin1String("too long")), qPrintable(status));
    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().constFirst().contains(status));
    QCOMPARE(row(tree, QStringLiteral("TestStringReg"))->text(1), kept);
    QCOMPARE(control<HSlider>(window, "sldExposure")->Value(), exposure);
    // Still two: neither the command that was run nor the refused string becomes a key for the
    // file.
    QCOMPARE(settings->changedKeys().size(), std::size_t(2));

    // Emptied first, so that text left by something else can't satisfy the check.
    QApplication::clipboard()->clear();
    QTest::mouseClick(control<QPushButton>(*settings, "cmdCopyKeys"), Qt::LeftButton);
    // The keys come in the order in which they were set, each as a full line that can be pasted
    // into a channel's section.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("Feature.GainRaw = 8\nFeature.AcquisitionFrameRate = 12.5\n"));

    // F7 again puts it away.
    QVERIFY(activate(app));
    QTest::keyClick(&window, Qt::Key_F7);
    QVERIFY(!settings->isVisible());
}

void TestCameraSettings::saveAsKeepsTheSettingsForTheNextOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rig.ini"));
    const QString copy = dir.filePath(QStringLiteral("rig-set.ini"));
    // Kept as written, to prove afterwards that saving a copy left the open file byte for byte as
    // it was.
    const QByteArray original = genicamFile("Camera = fake:S0\n", "fake:S1");
    QVERIFY(writeFile(path, original));
    {
        // The block ends the application, and with it its session, before the saved copy is opened
        // by a device of its own.
        RealApp app(path);
        QVERIFY(app.window->videoOpen());
        QVERIFY(activate(app));
        QTest::keyClick(app.window.get(), Qt::Key_F7);
        QVERIFY(app.window->operatorTools().cameraSettingsWindow());
        CameraSettingsWindow& settings = *app.window->operatorTools().cameraSettingsWindow();
        QTreeWidget& tree = *control<QTreeWidget>(settings, "treFeatures");
        QVERIFY(clickRow(tree, QStringLiteral("GainRaw")));
        typeNumber(*control<QDoubleSpinBox>(settings, "spnValue"), QStringLiteral("7"));
        // Answers the file dialog with the copy's path and rejects any other dialog, so an
        // unexpected question would show as a failed save.
        app.log.services.onModal = [&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->selectFile(copy);
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(control<QPushButton>(settings, "cmdSaveAs"), Qt::LeftButton);
        QCOMPARE(control<QLabel>(settings, "lblStatus")->text(),
                 QStringLiteral("saved as ") + copy);
    }
    QCOMPARE(readAll(path), original);
    const QByteArray saved = readAll(copy);
    // The key must follow the last key of Channel0. In Channel1, or after the blank line, this
    // text wouldn't be found.
    QVERIFY2(saved.contains("[Channel0]\nCamera = fake:S0\nFeature.GainRaw = 7\n"), saved);

    QelVideoBoard video(QStringLiteral("QelVideo1"));
    video.ConfFile(copy);
    video.OpenVideo();
    qint32 code = -1;
    video.GetErrorCode(code);
    QCOMPARE(code, 0);
    QCOMPARE(video.features(0)->read(QStringLiteral("GainRaw"))->value, QStringLiteral("7"));
    // The key was saved for Channel0 alone, so the second camera opens with its gain at 0.
    QCOMPARE(video.features(1)->read(QStringLiteral("GainRaw"))->value, QStringLiteral("0"));
}

void TestCameraSettings::saveAsNeverWritesTheOpenFileOrThroughALink_data()
{
    QTest::addColumn<QString>("target"); // in the test's folder
    QTest::addColumn<QString>("reason");
    // The window gets the open path through the session's callback, and the target is that same
    // file.
    QTest::newRow("the open file") << "rig.ini"
                                   << "the configuration file that is open";
    QTest::newRow("a link to another file") << "link.ini"
                                            << "is a symbolic link";
    // Only the common prefix is expected, because the rest of the reason depends on how opening a
    // folder for writing fails.
    QTest::newRow("a folder") << "folder.ini"
                              << "not saved: ";
}

void TestCameraSettings::saveAsNeverWritesTheOpenFileOrThroughALink()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    RigSession s;
    QVERIFY(s.open());
    // The file behind the link: if the save followed the link, these bytes would change.
    const QString other = s.dir.filePath(QStringLiteral("other.ini"));
    QVERIFY(writeFile(other, "kept"));
    QVERIFY(QFile::link(other, s.dir.filePath(QStringLiteral("link.ini"))));
    QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral("folder.ini")));
    // The open file's content before the save, to compare with afterwards.
    const QByteArray open = readAll(s.path);
    Services services;
    services.onModal = [&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog))
            files->selectFile(s.dir.filePath(target));
        return int(QDialog::Accepted);
    };
    const qellog::Capture capture(lcApp());
    QVERIFY(clickRow(s.tree(), QStringLiteral("Gain")));
    // Changes one value, so that there is a key to save and the refusal must come from the target.
    typeNumber(*control<QDoubleSpinBox>(s.window(), "spnValue"), QStringLiteral("2"));
    QTest::mouseClick(control<QPushButton>(s.window(), "cmdSaveAs"), Qt::LeftButton);
    const QString status = control<QLabel>(s.window(), "lblStatus")->text();
    QVERIFY2(status.startsWith(QLatin1String("not saved: ")) && status.contains(reason),
             qPrintable(status));
    QCOMPARE(capture.lines().size(), 1);
    QCOMPARE(readAll(s.path), open);
    QCOMPARE(readAll(other), QByteArray("kept"));
    // rig.ini, other.ini and link.ini: no partly written or temporary file may stay behind. The
    // folder isn't counted, and System also lists a link whose target is missing.
    QCOMPARE(QDir(s.dir.path()).entryList(QDir::Files | QDir::System).size(), 3);
}

#endif

#ifdef QEL_HAVE_GSTREAMER

namespace {

// A capture device whose one channel is a V4L2 camera with the fake table's controls.
class V4l2Video : public FakeVideo
{
public:
    // The feature object works on the camera that the test holds too, so the test can read what
    // was really set.
    V4l2Video(FakeBoardScript& script, std::shared_ptr<FakeV4l2Controls::Camera> camera)
        : FakeVideo(QStringLiteral("QelVideo1"), script),
          features_(std::make_shared<V4l2Features>(std::make_unique<FakeV4l2Controls>(camera),
                                                   QStringLiteral("Channel0 (/dev/video0)")))
    { }
    // The channel is ignored, since there is only one; each call returns the same object.
    std::shared_ptr<CameraFeatures> features(qint32) override { return features_; }
    qint32 featureChannels() const override { return 1; }

private:
    std::shared_ptr<V4l2Features> features_;
};

} // namespace

// The camera's controls by class, with their ranges and access; a value set, a button pressed,
// and a control the driver refuses: its reason in the window and the log, the value kept.
void TestCameraSettings::v4l2ControlsInTheWindow()
{
    // Declared first, because the device gets a reference to it and must be destroyed before it.
    FakeBoardScript script;
    const auto camera = FakeV4l2Controls::webcam();
    V4l2Video video(script, camera);
    // The empty callback gives the window no configuration path; this test never saves.
    CameraSettingsWindow settings(nullptr, video, {});
    settings.show();
    QCOMPARE(control<QLabel>(settings, "lblSummary")->text(),
             QStringLiteral("Channel0 (/dev/video0)"));
    QTreeWidget& tree = *control<QTreeWidget>(settings, "treFeatures");
    QCOMPARE(tree.topLevelItemCount(), 3);
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("User Controls"));
    QCOMPARE(tree.topLevelItem(1)->text(0), QStringLiteral("Camera Controls"));
    // row also finds hidden items, so this proves that the control isn't in the tree at all.
    QVERIFY(!row(tree, QStringLiteral("hue")));
    QTreeWidgetItem* brightness = row(tree, QStringLiteral("brightness"));
    QVERIFY(brightness);
    QCOMPARE(brightness->parent(), tree.topLevelItem(0));
    // Column 0 shows the driver's label, while the row is looked up by the control's name.
    QCOMPARE(brightness->text(0), QStringLiteral("Brightness"));
    QCOMPARE(brightness->text(4), QStringLiteral("-64 .. 64"));
    QCOMPARE(row(tree, QStringLiteral("pixel_rate"))->text(6), QStringLiteral("RO"));
    QCOMPARE(row(tree, QStringLiteral("white_balance_temperature"))->text(6), QStringLiteral("NA"));
    // A menu control shows the label of its entry, not the number that the driver keeps.
    QCOMPARE(row(tree, QStringLiteral("power_line_frequency"))->text(1), QStringLiteral("50 Hz"));

    auto* number = control<QDoubleSpinBox>(settings, "spnValue");
    QVERIFY(clickRow(tree, QStringLiteral("brightness")));
    QCOMPARE(number->minimum(), -64.0);
    typeNumber(*number, QStringLiteral("4"));
    // Read from the fake driver itself: the value has arrived, and the row's text isn't merely an
    // echo of the typing.
    QCOMPARE(camera->values[FakeV4l2Controls::kBrightness].number, 4);
    QCOMPARE(row(tree, QStringLiteral("brightness"))->text(1), QStringLiteral("4"));

    QVERIFY(clickRow(tree, QStringLiteral("pan_reset")));
    QTest::mouseClick(control<QPushButton>(settings, "cmdExecute"), Qt::LeftButton);
    QCOMPARE(control<QLabel>(settings, "lblStatus")->text(), QStringLiteral("pan_reset done"));

    // Started just before the refused write, so the lines of the earlier steps aren't counted.
    const qellog::Capture capture(lcSdkLive());
    QVERIFY(clickRow(tree, QStringLiteral("gain")));
    typeNumber(*number, QStringLiteral("20"));
    const QString status = control<QLabel>(settings, "lblStatus")->text();
    QCOMPARE(status, QStringLiteral("gain: the camera refuses 20: Device or resource busy"));
    QCOMPARE(capture.lines().size(), 1);
    // The log has a prefix before the reason but ends with the very text the window shows.
    QVERIFY(capture.lines().constFirst().endsWith(status));
    QCOMPARE(row(tree, QStringLiteral("gain"))->text(1), QStringLiteral("10"));
    // The row, the box and the camera must all agree on the old 10 after the refusal.
    QCOMPARE(number->value(), 10.0);
    QCOMPARE(camera->values[FakeV4l2Controls::kGain].number, 10);
}

#endif

void TestCameraSettings::otherSourcesSaySo()
{
    QelVideoBoard video(QStringLiteral("QelVideo1"));
    // Built while the device has no session: the window must cope with that and say so, without a
    // list of features.
    CameraSettingsWindow closed(nullptr, video, {});
    QCOMPARE(control<QLabel>(closed, "lblSummary")->text(),
             QStringLiteral("the device is not open"));
    video.ConfFile(QStringLiteral(QEL_SAMPLES_DIR "/board2.ini"));
    video.OpenVideo();
    qint32 code = -1;
    video.GetErrorCode(code);
    QCOMPARE(code, 0);
    // The window was made before the device was opened, so it has to be told to look again before
    // its summary can change.
    closed.followSession();
    QCOMPARE(control<QLabel>(closed, "lblSummary")->text(),
             QStringLiteral("this source has no settings of its own"));
    QCOMPARE(control<QTreeWidget>(closed, "treFeatures")->topLevelItemCount(), 0);
    // With no settings there are no keys to keep, so saving isn't offered.
    QVERIFY(!control<QPushButton>(closed, "cmdSaveAs")->isEnabled());
}

// The tests show widgets and use the clipboard, which need a QApplication; the guiless main
// wouldn't provide one.
QTEST_MAIN(TestCameraSettings)
#include "test_camera_settings.moc"
