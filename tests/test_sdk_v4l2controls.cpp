// A V4L2 camera's own controls as the settings window reaches them: the features a control table
// becomes, the checks before a value reaches the driver, the driver's refusals, and the real
// table's conversion of the kernel's answers (no camera exists here: a fake table stands in).
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include <QFile>
#include <QtTest>

#ifdef QEL_HAVE_GSTREAMER
#include "platform/Logging.h"
#include "platform/V4l2Ioctl.h"
#include "sdk/gst/LiveLogging.h"
#include "sdk/gst/V4l2Features.h"
#include "tests/FakeV4l2Controls.h"

#if defined(__linux__)
#include <linux/videodev2.h>
#endif

// addColumn() and QFETCH find a column's type through Qt's meta-type system, so both enums are
// declared to it before featuresShowTheControls_data() uses them as columns. The declarations stay
// inside the guard because the headers that bring the enums in are included only there.
Q_DECLARE_METATYPE(FeatureType)
Q_DECLARE_METATYPE(FeatureAccess)
#endif

class TestV4l2Controls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The slots are declared outside the GStreamer guard, so each one needs a definition in both
    // branches below; a slot defined only in the first would break the link of a build without
    // GStreamer. Qt Test pairs a test with its rows by name: the slot ending in _data runs first,
    // then the test runs once for each row.
    void controlNamesBecomeFeatureNames_data();
    void controlNamesBecomeFeatureNames();
    void treeGroupsTheControlsByClass();
    void featuresShowTheControls_data();
    void featuresShowTheControls();
    void writesAreCheckedBeforeTheDriver_data();
    void writesAreCheckedBeforeTheDriver();
    void otherControlTypesTakeTheirValues_data();
    void otherControlTypesTakeTheirValues();
    void readsFollowTheCamera();
    void buttonsRunAndAClosedSessionRefuses();
    void unlistableCameraShowsNothingAndSaysWhy();
    void kernelAnswersBecomeControls_data();
    void kernelAnswersBecomeControls();
    void deviceCallsGiveTheSystemsReason();
};

#ifdef QEL_HAVE_GSTREAMER

namespace {

// Each test, and each row of a test, builds a rig of its own, so a write or a changed flag in one
// cannot show in the next.
struct Rig
{
    // Held by the test as well as by the fake table, so that a test can change the camera behind
    // the features' back and look at what arrived in its sets.
    std::shared_ptr<FakeV4l2Controls::Camera> camera = FakeV4l2Controls::webcam();
    // Must stay below the camera: members are initialised in the order of declaration, and this
    // initialiser hands the camera on. The label given here comes back in summary() and at the
    // start of the log lines.
    V4l2Features features {std::make_unique<FakeV4l2Controls>(camera),
                           QStringLiteral("Channel0 (/dev/video0)")};
};

// The pointer leads into the vector passed in, so the caller has to keep that vector in a variable
// for as long as it uses the result. Category rows are searched like the others, and the first
// match wins.
const CameraFeature* find(const std::vector<CameraFeature>& tree, const QString& name)
{
    for (const CameraFeature& f : tree) {
        if (f.name == name)
            return &f;
    }
    // No match gives null, which the caller checks before it follows the pointer.
    return nullptr;
}

// Nothing reaches the driver.
constexpr qint64 kRefused = std::numeric_limits<qint64>::min();

// Puts the three optional limits into one string that a data row can spell out: -64, 64 and 2
// become "-64..64/2". Only when both bounds are missing is the result empty; a single missing
// bound prints as 0, and a missing increment as "-".
QString range(const CameraFeature& f)
{
    if (!f.min && !f.max)
        return {};
    // The bounds are written in fixed notation without decimals; the default notation would turn
    // 8000000000 into 8e+09.
    return QStringLiteral("%1..%2/%3")
        .arg(f.min.value_or(0), 0, 'f', 0)
        .arg(f.max.value_or(0), 0, 'f', 0)
        .arg(f.increment ? QString::number(*f.increment) : QStringLiteral("-"));
}

} // namespace

// Taken together the rows fix the rule: letters go to lower case, digits stay, whatever lies
// between words becomes one underscore, and no underscore is left at either end.
void TestV4l2Controls::controlNamesBecomeFeatureNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("feature");
    QTest::newRow("one word") << "Brightness"
                              << "brightness";
    QTest::newRow("comma and spaces") << "White Balance Temperature, Auto"
                                      << "white_balance_temperature_auto";
    // The slash gives the first underscore, the two spaces and the opening bracket together the
    // second, and the closing bracket at the end gives none.
    QTest::newRow("runs of punctuation") << "Pan/Tilt  (Reset)"
                                         << "pan_tilt_reset";
    QTest::newRow("padding and digits") << "  Gain 2 "
                                        << "gain_2";
    // A name without a letter or digit leaves an empty key, not a lone underscore.
    QTest::newRow("nothing to keep") << " -- "
                                     << "";
}

void TestV4l2Controls::controlNamesBecomeFeatureNames()
{
    QFETCH(QString, control);
    QFETCH(QString, feature);
    QCOMPARE(v4l2features::keyName(control), feature);
}

// Classes become categories, each before its members; a class listed without its class control
// still gets one; a disabled control is not shown at all.
void TestV4l2Controls::treeGroupsTheControlsByClass()
{
    Rig rig;
    // The tree is flattened into strings: a row without a category is itself a category and is
    // written in brackets, any other as its category path, a colon and its name.
    QStringList order;
    for (const CameraFeature& f : rig.features.tree())
        order << (f.category.isEmpty() ? QStringLiteral("[%1]").arg(f.name)
                                       : f.category.join('/') + ':' + f.name);
    // The whole list is compared in order, so a missing, surplus or misplaced row fails. The
    // disabled control of the write rows, hue, must not turn up here.
    QCOMPARE(order,
             QStringList({"[User Controls]", "User Controls:brightness", "User Controls:contrast",
                          "User Controls:white_balance_automatic", "User Controls:gain",
                          "User Controls:power_line_frequency",
                          "User Controls:white_balance_temperature", "[Camera Controls]",
                          "Camera Controls:exposure_time_absolute", "Camera Controls:pan_reset",
                          "[Image Processing Controls]", "Image Processing Controls:pixel_rate"}));
    QVERIFY(rig.features.hasFeatures());
    QCOMPARE(rig.features.summary(), QStringLiteral("Channel0 (/dev/video0)"));
}

// The expected cells repeat what FakeV4l2Controls::webcam() sets up, so a change to that camera's
// controls has to be carried over to these rows, to the tree's order above and to the write rows
// below.
void TestV4l2Controls::featuresShowTheControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<FeatureType>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("range"); // min..max/increment
    QTest::addColumn<FeatureAccess>("access");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("integer with steps") << "brightness"
                                        << "Brightness" << FeatureType::Integer << "0"
                                        << "-64..64/2" << FeatureAccess::ReadWrite << QStringList();
    QTest::newRow("boolean") << "white_balance_automatic"
                             << "White Balance, Automatic" << FeatureType::Boolean << "true"
                             << "" << FeatureAccess::ReadWrite << QStringList();
    // The value shown is the entry's name and not its index, and a menu shows no range; the index
    // appears only on the way to the driver, where "60 Hz" is sent as 2.
    QTest::newRow("menu: the entry's name")
        << "power_line_frequency"
        << "Power Line Frequency" << FeatureType::Enumeration << "50 Hz"
        << "" << FeatureAccess::ReadWrite << QStringList({"Disabled", "50 Hz", "60 Hz"});
    // An inactive control keeps its value and range on display; only its access changes.
    QTest::newRow("inactive: shown, not editable")
        << "white_balance_temperature"
        << "White Balance Temperature" << FeatureType::Integer << "4600"
        << "2800..6500/10" << FeatureAccess::NotAvailable << QStringList();
    QTest::newRow("button: no value") << "pan_reset"
                                      << "Pan, Reset" << FeatureType::Command << ""
                                      << "" << FeatureAccess::WriteOnly << QStringList();
    // 6000000000 does not fit in 32 bits; cut down to them it would read 1705032704, so the row
    // also proves that the value stays 64 bits wide on its way to the text.
    QTest::newRow("read-only 64-bit")
        << "pixel_rate"
        << "Pixel Rate" << FeatureType::Integer << "6000000000"
        << "1..8000000000/1" << FeatureAccess::ReadOnly << QStringList();
}

void TestV4l2Controls::featuresShowTheControls()
{
    QFETCH(QString, name);
    QFETCH(QString, displayName);
    QFETCH(FeatureType, type);
    QFETCH(QString, value);
    QFETCH(QString, range);
    QFETCH(FeatureAccess, access);
    QFETCH(QStringList, entries);

    Rig rig;
    // Kept in a variable because find() returns a pointer into it.
    const std::vector<CameraFeature> tree = rig.features.tree();
    const CameraFeature* f = find(tree, name);
    QVERIFY(f);
    // What read() gives must agree with the tree, for the window refreshes rows with it.
    const std::optional<CameraFeature> again = rig.features.read(name);
    QVERIFY(again);
    // Both copies of the feature go through the same checks: the one from the tree and the one
    // read alone.
    for (const CameraFeature* shown : {f, &*again}) {
        QCOMPARE(shown->displayName, displayName);
        QCOMPARE(shown->type, type);
        QCOMPARE(shown->value, value);
        // The leading :: is needed because QFETCH has declared a local string called range, which
        // hides the helper function.
        QCOMPARE(::range(*shown), range);
        QCOMPARE(shown->access, access);
        QCOMPARE(shown->entries, entries);
        // This says something only about the copy from read(): it must carry its category too,
        // although it was not fetched as part of a tree.
        QCOMPARE(shown->category, f->category);
        // A live board reads no Feature.<name> keys, and drives none of these itself.
        QVERIFY(!shown->settableFromFile);
        QVERIFY(!shown->drivenBySdk);
    }
}

// Most refusal rows are built so that a single check can refuse them; their values would pass the
// others. The text in the last column is compared in full, so a reworded message has to be changed
// here as well.
void TestV4l2Controls::writesAreCheckedBeforeTheDriver_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("sent"); // what the driver receives, or kRefused
    QTest::addColumn<QString>("why"); // the refusal, in full

    // Steps count from the minimum: 4 lies 68 above -64, which is 34 steps of 2.
    QTest::newRow("on a step") << "brightness"
                               << "4" << qint64(4) << "";
    QTest::newRow("the minimum") << "brightness"
                                 << "-64" << qint64(-64) << "";
    // The spaces around the number are dropped before it is converted.
    QTest::newRow("the maximum") << "brightness"
                                 << " 64 " << qint64(64) << "";
    // 3 lies 67 above -64, and 67 is not a multiple of 2.
    QTest::newRow("between steps")
        << "brightness"
        << "3" << kRefused << "brightness: 3 is not on the steps of 2 from -64";
    // 66 is on a step, 130 above the minimum, so only the check of the maximum can refuse it.
    QTest::newRow("above the maximum")
        << "brightness"
        << "66" << kRefused << "brightness: 66 is out of range (-64..64)";
    QTest::newRow("not a number") << "contrast"
                                  << "12.5" << kRefused << "contrast: '12.5' is not a whole number";
    // The text is matched to an entry without regard to case, and the driver receives that entry's
    // index, 2.
    QTest::newRow("menu entry, any case") << "power_line_frequency"
                                          << "60 hz" << qint64(2) << "";
    QTest::newRow("menu entry it lacks")
        << "power_line_frequency"
        << "100 Hz" << kRefused
        << "power_line_frequency: no entry 100 Hz; it offers Disabled, 50 Hz, 60 Hz";
    QTest::newRow("boolean off") << "white_balance_automatic"
                                 << "false" << qint64(0) << "";
    QTest::newRow("boolean neither")
        << "white_balance_automatic"
        << "maybe" << kRefused << "white_balance_automatic: 'maybe' is neither true nor false";
    // 5000 lies within 2800..6500 and on a step of 10, so the flag alone is the reason.
    // readsFollowTheCamera() writes the same value with success once the flag is cleared.
    QTest::newRow("inactive")
        << "white_balance_temperature"
        << "5000" << kRefused
        << "white_balance_temperature: inactive now: another control (an automatic mode) sets it";
    QTest::newRow("read-only") << "pixel_rate"
                               << "1" << kRefused << "pixel_rate: read-only";
    QTest::newRow("a button") << "pan_reset"
                              << "1" << kRefused << "pan_reset: a button is run, not written";
    // This value passes the checks and is turned down by the fake driver; the message then carries
    // the driver's own reason behind the value.
    QTest::newRow("refused by the driver")
        << "gain"
        << "20" << kRefused << "gain: the camera refuses 20: Device or resource busy";
    // A disabled control gets the same answer as a name that does not exist.
    QTest::newRow("disabled") << "hue"
                              << "0" << kRefused << "hue: the camera has no such control";
    QTest::newRow("unknown") << "zoom"
                             << "1" << kRefused << "zoom: the camera has no such control";
}

// A value outside what the control describes never reaches the driver; whatever is refused, by
// the checks or by the driver, gives its reason to the caller and one line to the log, and the
// camera keeps its value.
void TestV4l2Controls::writesAreCheckedBeforeTheDriver()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(qint64, sent);
    QFETCH(QString, why);

    Rig rig;
    rig.features.tree();
    // A copy, taken before the write, to compare the camera's values with after a refusal.
    const auto valuesBefore = rig.camera->values;
    // The capture starts after tree(), so the lines counted below come from the write and the read
    // that may follow it, not from the listing.
    const qellog::Capture log(lcSdkLive());
    QString reason;
    const bool written = rig.features.write(name, value, reason);
    QCOMPARE(written, sent != kRefused);
    // On success the expected text is "", which QCOMPARE treats as equal to a null string, so a
    // reason that was never filled in passes.
    QCOMPARE(reason, why);
    if (written) {
        // One accepted write must reach the driver exactly once.
        QCOMPARE(rig.camera->sets.size(), std::size_t(1));
        // The cast is there because QCOMPARE wants both sides of one type, and std::int64_t and
        // qint64 can be different types of the same width.
        QCOMPARE(qint64(rig.camera->sets.front().second.number), sent);
        // Reading back gives the text as typed, without its padding. The menu row is the
        // exception: "60 hz" comes back in the entry's own spelling, "60 Hz".
        QCOMPARE(rig.features.read(name)->value,
                 value.trimmed().compare("60 hz") == 0 ? QStringLiteral("60 Hz") : value.trimmed());
        QVERIFY(log.lines().isEmpty());
        return;
    }
    // This holds for the value the driver refuses as well, so the fake must record a set only once
    // it has accepted it.
    QVERIFY(rig.camera->sets.empty());
    // With the sizes equal and each earlier id still present with its number, no value can have
    // been added, dropped or changed.
    QCOMPARE(rig.camera->values.size(), valuesBefore.size());
    for (const auto& [id, kept] : valuesBefore)
        QCOMPARE(rig.camera->values.at(id).number, kept.number);
    // Exactly one line: a refusal logged both where it is found and where it is passed on would
    // fail here.
    QCOMPARE(log.lines().size(), 1);
    QCOMPARE(log.lines().constFirst(),
             QStringLiteral("live video: Channel0 (/dev/video0): ") + why);
}

// These rows hold the control's limits as well as the value, since each test control is built from
// its row. For a string, min and max are lengths; for a bitmask, max is the set of bits allowed.
void TestV4l2Controls::otherControlTypesTakeTheirValues_data()
{
    using T = V4l2Control::Type;
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("text");

    // An integer menu's entries are named by their values; the driver is given the index.
    QTest::newRow("integer menu entry") << int(T::IntegerMenu) << qint64(0) << qint64(2)
                                        << qint64(1) << "300000" << true << qint64(2) << "";
    // Entry 2 exists, but it is called "300000"; a typed "2" is compared with the names and finds
    // none.
    QTest::newRow("integer menu index is no entry") << int(T::IntegerMenu) << qint64(0) << qint64(2)
                                                    << qint64(1) << "2" << false << qint64(0) << "";
    QTest::newRow("bitmask within") << int(T::Bitmask) << qint64(0) << qint64(0x7) << qint64(0)
                                    << "5" << true << qint64(5) << "";
    // 8 is binary 1000, a bit outside the mask 0111, while 5 is 0101 and lies within it. Both
    // bitmask rows have a step of 0, which must not end up as a divisor.
    QTest::newRow("bitmask outside") << int(T::Bitmask) << qint64(0) << qint64(0x7) << qint64(0)
                                     << "8" << false << qint64(0) << "";
    // Steps over the whole 64-bit range: the distance from the minimum overflows a signed value.
    QTest::newRow("64-bit on a step far from the minimum")
        << int(T::Integer64) << qint64(kMin) << qint64(kMax) << qint64(2)
        << QString::number(kMax - 1) << true << qint64(kMax - 1) << "";
    // From the lowest to the highest value the distance is 2^64 - 1, which is odd and so off the
    // steps of 2; one less, as in the row above, is even. An unsigned 64-bit value holds either
    // distance.
    QTest::newRow("64-bit between steps far from the minimum")
        << int(T::Integer64) << qint64(kMin) << qint64(kMax) << qint64(2) << QString::number(kMax)
        << false << qint64(0) << "";
    // The spaces belong to the text: unlike a number, a string is passed on untrimmed, here with
    // four characters, just the longest allowed.
    QTest::newRow("string within its length") << int(T::String) << qint64(2) << qint64(4)
                                              << qint64(1) << " ab " << true << qint64(0) << " ab ";
    QTest::newRow("string too short")
        << int(T::String) << qint64(2) << qint64(4) << qint64(1) << "a" << false << qint64(0) << "";
    QTest::newRow("string too long") << int(T::String) << qint64(2) << qint64(4) << qint64(1)
                                     << "abcde" << false << qint64(0) << "";
}

void TestV4l2Controls::otherControlTypesTakeTheirValues()
{
    QFETCH(int, type);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(qint64, step);
    QFETCH(QString, value);
    QFETCH(bool, taken);
    QFETCH(qint64, number);
    QFETCH(QString, text);

    // valueFor() is asked directly about a control built by hand; neither a V4l2Features nor a
    // fake camera takes part.
    V4l2Control c;
    c.id = 0x009f0903;
    // Ends up as link_frequency at the start of each refusal, which the last check looks for.
    c.name = QStringLiteral("Link Frequency");
    c.type = V4l2Control::Type(type);
    c.min = min;
    c.max = max;
    c.step = step;
    // Index 1 is left out on purpose of the test: "300000" stands second in the list but has index
    // 2, so sending the position in the list instead of the index would fail.
    if (c.type == V4l2Control::Type::IntegerMenu)
        c.menu = {{0, QStringLiteral("100000")}, {2, QStringLiteral("300000")}};
    V4l2ControlValue got;
    QString why;
    QCOMPARE(v4l2features::valueFor(c, value, got, why), taken);
    // A reason is given exactly when the value is refused.
    QCOMPARE(why.isEmpty(), taken);
    if (taken) {
        QCOMPARE(qint64(got.number), number);
        QCOMPARE(got.text, text);
    } else {
        QVERIFY2(why.startsWith(QLatin1String("link_frequency: ")), qPrintable(why));
    }
}

// The camera's flags and values change under the window (an automatic mode switched off, an
// exposure the camera sets itself); every read asks the camera again.
void TestV4l2Controls::readsFollowTheCamera()
{
    Rig rig;
    QCOMPARE(rig.features.read(QStringLiteral("white_balance_temperature"))->access,
             FeatureAccess::NotAvailable);
    // Taken by reference, so that the flag is cleared in the camera itself and not in a copy.
    for (V4l2Control& c : rig.camera->controls) {
        if (c.id == FakeV4l2Controls::kWhiteBalanceTemperature)
            c.flags &= ~std::uint32_t(V4l2Control::Inactive);
    }
    // Set straight in the camera, past V4l2Features, as when the camera adjusts its own exposure.
    rig.camera->values[FakeV4l2Controls::kExposure].number = 300;
    QCOMPARE(rig.features.read(QStringLiteral("white_balance_temperature"))->access,
             FeatureAccess::ReadWrite);
    QCOMPARE(rig.features.read(QStringLiteral("exposure_time_absolute"))->value,
             QStringLiteral("300"));
    QString why;
    QVERIFY2(rig.features.write(QStringLiteral("white_balance_temperature"), QStringLiteral("5000"),
                                why),
             qPrintable(why));
    QCOMPARE(rig.camera->values[FakeV4l2Controls::kWhiteBalanceTemperature].number, 5000);
    // A disabled control cannot be read either, just as it is missing from the tree.
    QVERIFY(!rig.features.read(QStringLiteral("hue")));
}

void TestV4l2Controls::buttonsRunAndAClosedSessionRefuses()
{
    Rig rig;
    QString why;
    QVERIFY2(rig.features.execute(QStringLiteral("pan_reset"), why), qPrintable(why));
    // Pressing a button goes to the driver as a set of that control's id.
    QCOMPARE(rig.camera->sets.size(), std::size_t(1));
    QCOMPARE(rig.camera->sets.front().first, FakeV4l2Controls::kPanReset);
    // execute() accepts only buttons; an ordinary control is refused, and the count of sets at the
    // end shows that nothing was sent for it.
    QVERIFY(!rig.features.execute(QStringLiteral("brightness"), why));
    QCOMPARE(why, QStringLiteral("brightness: the camera has no such button"));

    // After the stream stops the camera's node is closed: nothing is asked of it any more.
    rig.features.detach();
    // Begun only now, so that the refused button above cannot add to the lines counted below.
    const qellog::Capture log(lcSdkLive());
    QVERIFY(rig.features.tree().empty());
    QVERIFY(!rig.features.read(QStringLiteral("brightness")));
    QVERIFY(!rig.features.write(QStringLiteral("brightness"), QStringLiteral("2"), why));
    QCOMPARE(why, QStringLiteral("brightness: the session is closed"));
    QVERIFY(!rig.features.execute(QStringLiteral("pan_reset"), why));
    // The two lines belong to write() and execute(). tree() and read() on a closed session return
    // nothing and log nothing.
    QCOMPARE(log.lines().size(), 2);
    // Still the one press from before detach().
    QCOMPARE(rig.camera->sets.size(), std::size_t(1));
}

void TestV4l2Controls::unlistableCameraShowsNothingAndSaysWhy()
{
    Rig rig;
    rig.camera->listFailure = QStringLiteral("Input/output error");
    const qellog::Capture log(lcSdkLive());
    QVERIFY(rig.features.tree().empty());
    // The whole log is compared, so the failure must be reported once and with nothing beside it.
    QCOMPARE(log.lines(),
             QStringList(QStringLiteral("live video: Channel0 (/dev/video0): the controls cannot "
                                        "be listed: Input/output error")));
}

void TestV4l2Controls::kernelAnswersBecomeControls_data()
{
#if defined(__linux__)
    // Qt Test checks that a cell has exactly its column's type, hence the casts and the u suffixes
    // in the rows below.
    QTest::addColumn<quint32>("kernelType");
    QTest::addColumn<quint32>("kernelFlags");
    QTest::addColumn<quint32>("dims"); // nr_of_dims
    QTest::addColumn<quint64>("step");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<qint64>("ownStep");

    using T = V4l2Control::Type;
    // The kernel's slider flag goes in with the other six and has no counterpart among the flags
    // expected, so it must be left out of the result.
    QTest::newRow("integer, every flag kept")
        << quint32(V4L2_CTRL_TYPE_INTEGER)
        << quint32(V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_GRABBED | V4L2_CTRL_FLAG_READ_ONLY
                   | V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_VOLATILE | V4L2_CTRL_FLAG_WRITE_ONLY
                   | V4L2_CTRL_FLAG_SLIDER)
        << 0u << quint64(5) << true << int(T::Integer)
        << quint32(V4l2Control::Disabled | V4l2Control::Grabbed | V4l2Control::ReadOnly
                   | V4l2Control::Inactive | V4l2Control::Volatile | V4l2Control::WriteOnly)
        << qint64(5);
    QTest::newRow("menu") << quint32(V4L2_CTRL_TYPE_MENU) << 0u << 0u << quint64(1) << true
                          << int(T::Menu) << 0u << qint64(1);
    QTest::newRow("integer menu") << quint32(V4L2_CTRL_TYPE_INTEGER_MENU) << 0u << 0u << quint64(1)
                                  << true << int(T::IntegerMenu) << 0u << qint64(1);
    QTest::newRow("button") << quint32(V4L2_CTRL_TYPE_BUTTON) << quint32(V4L2_CTRL_FLAG_WRITE_ONLY)
                            << 0u << quint64(0) << true << int(T::Button)
                            << quint32(V4l2Control::WriteOnly) << qint64(0);
    // The payload flag does not decide whether a control is shown: a string has it and is kept,
    // while the array and compound rows below have it and are dropped.
    QTest::newRow("string") << quint32(V4L2_CTRL_TYPE_STRING) << quint32(V4L2_CTRL_FLAG_HAS_PAYLOAD)
                            << 0u << quint64(1) << true << int(T::String) << 0u << qint64(1);
    QTest::newRow("class") << quint32(V4L2_CTRL_TYPE_CTRL_CLASS) << 0u << 0u << quint64(0) << true
                           << int(T::Class) << 0u << qint64(0);
    // The kernel's step is unsigned. 2^64 - 1 must be held at the largest signed value; a plain
    // conversion would make it -1.
    QTest::newRow("64-bit step beyond signed")
        << quint32(V4L2_CTRL_TYPE_INTEGER64) << 0u << 0u
        << quint64(std::numeric_limits<quint64>::max()) << true << int(T::Integer64) << 0u
        << qint64(std::numeric_limits<qint64>::max());
    // Where a control is not shown, the last three cells only fill their columns, for the test
    // returns before it compares them.
    QTest::newRow("array of an integer type")
        << quint32(V4L2_CTRL_TYPE_U8) << quint32(V4L2_CTRL_FLAG_HAS_PAYLOAD) << 1u << quint64(1)
        << false << 0 << 0u << qint64(0);
    // The type is one that is otherwise accepted, so the number of dimensions alone must rule it
    // out. The compound row below is the reverse: no dimensions, but a type that is not handled.
    QTest::newRow("integer array") << quint32(V4L2_CTRL_TYPE_INTEGER) << 0u << 2u << quint64(1)
                                   << false << 0 << 0u << qint64(0);
    QTest::newRow("compound") << quint32(V4L2_CTRL_TYPE_AREA) << quint32(V4L2_CTRL_FLAG_HAS_PAYLOAD)
                              << 0u << quint64(0) << false << 0 << 0u << qint64(0);
    QTest::newRow("unknown type") << 0x7777u << 0u << 0u << quint64(1) << false << 0 << 0u
                                  << qint64(0);
#endif
}

// The real table's conversion of VIDIOC_QUERY_EXT_CTRL answers, on answers made by hand.
void TestV4l2Controls::kernelAnswersBecomeControls()
{
#if defined(__linux__)
    QFETCH(quint32, kernelType);
    QFETCH(quint32, kernelFlags);
    QFETCH(quint32, dims);
    QFETCH(quint64, step);
    QFETCH(bool, shown);
    QFETCH(int, type);
    QFETCH(quint32, flags);
    QFETCH(qint64, ownStep);

    v4l2_query_ext_ctrl q {};
    q.id = 0x00980900;
    q.type = kernelType;
    q.flags = kernelFlags;
    q.nr_of_dims = dims;
    q.elems = 1;
    q.step = step;
    q.minimum = -5;
    q.maximum = 40;
    q.default_value = 7;
    // A name that fills its field has no terminator.
    std::memset(q.name, 'x', sizeof q.name);
    const std::optional<V4l2Control> c = v4l2ioctl::controlFrom(q);
    QCOMPARE(c.has_value(), shown);
    // An answer that is dropped has nothing further to compare.
    if (!c)
        return;
    QCOMPARE(int(c->type), type);
    QCOMPARE(c->flags, flags);
    QCOMPARE(qint64(c->step), ownStep);
    // The length comes from the field's size. Looking for a terminator instead would run on into
    // the fields behind the name.
    QCOMPARE(c->name, QString(int(sizeof q.name), u'x'));
    QCOMPARE(c->id, 0x00980900u);
    // The class is the id with its low 16 bits cleared.
    QCOMPARE(c->classId(), 0x00980000u);
    QCOMPARE(qint64(c->min), qint64(-5));
    QCOMPARE(qint64(c->max), qint64(40));
    QCOMPARE(qint64(c->defaultValue), qint64(7));
#else
    QSKIP("V4L2 exists on Linux only");
#endif
}

// The device calls on what is not a camera's node give the system's reason, and never touch a
// file that is not a device.
void TestV4l2Controls::deviceCallsGiveTheSystemsReason()
{
    std::vector<V4l2Control> controls;
    V4l2Control control;
    V4l2ControlValue value;
    QString why;
#if defined(__linux__)
    // A descriptor of -1 gets the program's own wording, not an error text of the system.
    QVERIFY(!v4l2ioctl::list(-1, controls, why));
    QCOMPARE(why, QStringLiteral("the camera's device node is not open"));
    // A device that opens without a camera and does not know the V4L2 requests, so the system
    // answers them with ENOTTY.
    QFile null(QStringLiteral("/dev/null"));
    QVERIFY(null.open(QIODevice::ReadWrite));
    // The descriptor belongs to the QFile, which therefore has to stay open until the last call
    // below.
    const int fd = null.handle();
    // Built from strerror() because the wording depends on the system and its language.
    const QString notACamera = QString::fromLocal8Bit(std::strerror(ENOTTY));
    QVERIFY(!v4l2ioctl::list(fd, controls, why));
    QCOMPARE(why, notACamera);
    QVERIFY(controls.empty());
    QVERIFY(!v4l2ioctl::query(fd, 0x00980900, control, why));
    QCOMPARE(why, notACamera);
    // query() failed and supplied no control, so the fields that get() and set() need are filled
    // in by hand.
    control.id = 0x00980900;
    // A 32-bit number, a 64-bit number and a string are stored differently in a V4L2 request, so
    // the error must come through for each of them.
    for (const V4l2Control::Type type :
         {V4l2Control::Type::Integer, V4l2Control::Type::Integer64, V4l2Control::Type::String}) {
        control.type = type;
        control.max = 8;
        // Cleared before each call, so that the reason left by the last one cannot satisfy the
        // comparison.
        why.clear();
        QVERIFY(!v4l2ioctl::get(fd, control, value, why));
        QCOMPARE(why, notACamera);
        why.clear();
        QVERIFY(!v4l2ioctl::set(fd, control, value, why));
        QCOMPARE(why, notACamera);
    }
    // A 32-bit control is not given a value it cannot hold.
    control.type = V4l2Control::Type::Integer;
    // 2^40 is far above 2147483647, the most a 32-bit control can hold. The same descriptor
    // answered ENOTTY above, so ERANGE here proves that the value is checked before the device is
    // asked.
    value.number = std::int64_t(1) << 40;
    QVERIFY(!v4l2ioctl::set(fd, control, value, why));
    QCOMPARE(why, QString::fromLocal8Bit(std::strerror(ERANGE)));
#else
    QVERIFY(!v4l2ioctl::list(0, controls, why));
    QCOMPARE(why,
             QStringLiteral("camera controls are reached through V4L2, which this system "
                            "lacks"));
    QVERIFY(!v4l2ioctl::set(0, control, value, why));
#endif
}

#else

void TestV4l2Controls::controlNamesBecomeFeatureNames_data() { }
void TestV4l2Controls::controlNamesBecomeFeatureNames()
{
    // Only this slot reports a skip; the empty ones below count as passed in a build without
    // GStreamer.
    QSKIP("built without GStreamer");
}
void TestV4l2Controls::treeGroupsTheControlsByClass() { }
void TestV4l2Controls::featuresShowTheControls_data() { }
void TestV4l2Controls::featuresShowTheControls() { }
void TestV4l2Controls::writesAreCheckedBeforeTheDriver_data() { }
void TestV4l2Controls::writesAreCheckedBeforeTheDriver() { }
void TestV4l2Controls::otherControlTypesTakeTheirValues_data() { }
void TestV4l2Controls::otherControlTypesTakeTheirValues() { }
void TestV4l2Controls::readsFollowTheCamera() { }
void TestV4l2Controls::buttonsRunAndAClosedSessionRefuses() { }
void TestV4l2Controls::unlistableCameraShowsNothingAndSaysWhy() { }
void TestV4l2Controls::kernelAnswersBecomeControls_data() { }
void TestV4l2Controls::kernelAnswersBecomeControls() { }
void TestV4l2Controls::deviceCallsGiveTheSystemsReason() { }

#endif

// Placed after the guard so that the test program has a main() in both builds.
QTEST_MAIN(TestV4l2Controls)
#include "test_sdk_v4l2controls.moc"
