/*
 * Checks how paths with drive letters are turned into native paths and back, first against a fixed
 * map and then against drives read from a machine. A Services object is created before each test
 * and carries the fixed map. Tests that clear its drives get them from the running system or from
 * the scanner of a FakeMachine instead. The latter counts its reads, which shows when a DriveScan
 * answers from what it has already read, and when a nested scan, a rescan or an opening DriveList
 * reads anew.
 */
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include "platform/DriveList.h"
#include "platform/DriveMap.h"
#include "platform/Services.h"

// c holds d inside it, so lookups must take the longest root.
const QList<drivemap::Drive> testMap {
    {u'c', "/srv/cdrive", ""},
    {u'd', "/srv/cdrive/mnt/usb", "USB"},
    {u'e', "/media/disk", "disk"},
};

class TestDriveMap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a test may
    // clear or change the drives without affecting the next one.
    void init()
    {
        services_.emplace();
        services_->drives = testMap;
    }
    void cleanup() { services_.reset(); }

    void toNative_data();
    void toNative();
    void letterOf_data();
    void letterOf();
    void joinPath_data();
    void joinPath();
    void machineMapStartsAtCWithTheRoot();
    void aScanReadsTheDrivesOnceAndTheNextOneAnew();
    void theDriveListReadsTheDrivesAgainWhenItOpens();

private:
    // Optional, so that the object can be made in init() and destroyed in cleanup(), rather than
    // living as long as the test class.
    std::optional<Services> services_;
};

// The expected paths follow from testMap: the root of the letter's drive, then the rest of the
// path with forward slashes and without a trailing one.
void TestDriveMap::toNative_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("native");

    QTest::newRow("backslashes") << "c:\\a\\b"
                                 << "/srv/cdrive/a/b";
    QTest::newRow("forward slashes") << "c:/a/b"
                                     << "/srv/cdrive/a/b";
    QTest::newRow("upper-case letter") << "C:\\a"
                                       << "/srv/cdrive/a";
    QTest::newRow("bare drive") << "c:"
                                << "/srv/cdrive";
    QTest::newRow("drive root") << "c:\\"
                                << "/srv/cdrive";
    QTest::newRow("trailing backslash dropped") << "c:\\ORBEN_QEL\\Video_IniFiles\\"
                                                << "/srv/cdrive/ORBEN_QEL/Video_IniFiles";
    QTest::newRow("other drive") << "e:\\photos"
                                 << "/media/disk/photos";
    // A single line break at the very end is dropped, but one inside the path means it is not
    // taken as a drive path at all and comes back unchanged.
    QTest::newRow("line break at the very end left out") << "c:\\a\n"
                                                         << "/srv/cdrive/a";
    QTest::newRow("line break inside: no drive letter") << "c:\\a\nb"
                                                        << "c:\\a\nb";
    QTest::newRow("dot-dot inside the drive") << "c:\\a\\..\\b"
                                              << "/srv/cdrive/b";
    // Dot-dot cannot climb out of the drive: both steps stop at /srv/cdrive, so the result is
    // /srv/cdrive/etc and not /etc.
    QTest::newRow("dot-dot stops at the drive root") << "c:\\..\\..\\etc"
                                                     << "/srv/cdrive/etc";
    // A letter that no drive has gives an empty path, whereas a path without a letter is cleaned
    // and kept even outside all drives.
    QTest::newRow("unknown letter") << "x:\\a"
                                    << "";
    QTest::newRow("native path cleaned") << "/srv//x/./y/"
                                         << "/srv/x/y";
    QTest::newRow("native path kept outside every drive") << "/opt/data"
                                                          << "/opt/data";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDriveMap::toNative()
{
    QFETCH(QString, path);
    QFETCH(QString, native);
    QCOMPARE(drivemap::toNative(path), native);
}

void TestDriveMap::letterOf_data()
{
    QTest::addColumn<QString>("path");
    // A null QChar stands for "no drive". The rows spell out QChar because the value must have the
    // exact type of the column.
    QTest::addColumn<QChar>("letter");

    QTest::newRow("inside c") << "/srv/cdrive/a" << QChar(u'c');
    QTest::newRow("root of c") << "/srv/cdrive" << QChar(u'c');
    QTest::newRow("longest root wins") << "/srv/cdrive/mnt/usb/x" << QChar(u'd');
    QTest::newRow("root of the nested drive") << "/srv/cdrive/mnt/usb" << QChar(u'd');
    // The text begins with the root of d, /srv/cdrive/mnt/usb, but a root must match whole path
    // components. "usb2" is another folder, so the path belongs to c.
    QTest::newRow("name sharing a prefix is no child") << "/srv/cdrive/mnt/usb2" << QChar(u'c');
    QTest::newRow("trailing separator") << "/media/disk/" << QChar(u'e');
    QTest::newRow("outside every drive") << "/srv/other" << QChar();
    QTest::newRow("drive-letter path") << "d:\\x" << QChar(u'd');
    QTest::newRow("upper-case drive letter") << "E:" << QChar(u'e');
    QTest::newRow("drive letter no drive has") << "q:\\x" << QChar();
    QTest::newRow("empty") << "" << QChar();
}

void TestDriveMap::letterOf()
{
    QFETCH(QString, path);
    QFETCH(QChar, letter);
    QCOMPARE(drivemap::letterOf(path), letter);
}

void TestDriveMap::joinPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("joined");

    // The platform's own separator, so that the rows also hold where it is a backslash.
    const QString sep = QDir::separator();
    QTest::newRow("separator added") << "/data"
                                     << "a.bmp"
                                     << "/data" + sep + "a.bmp";
    QTest::newRow("root keeps a single separator") << sep << "a.bmp" << sep + "a.bmp";
    QTest::newRow("folder ending with a separator") << "/data" + sep << "a.bmp"
                                                    << "/data" + sep + "a.bmp";
    QTest::newRow("no folder") << ""
                               << "a.bmp"
                               << "a.bmp";
}

void TestDriveMap::joinPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, joined);
    QCOMPARE(drivemap::joinPath(folder, name), joined);
}

// Reads the real drives of the machine running the test, so only properties that hold on any
// machine are checked, not a fixed list.
void TestDriveMap::machineMapStartsAtCWithTheRoot()
{
    // With no drives set in the services, drives() falls back to those of the machine.
    services_->drives.clear();
    const QList<drivemap::Drive> drives = drivemap::drives();

    QVERIFY(!drives.isEmpty());
    QCOMPARE(drives.first().letter, QChar(u'c'));
#ifndef Q_OS_WIN
    QCOMPARE(drives.first().root, QString("/"));
    QCOMPARE(drivemap::toNative("c:\\"), QString("/"));
#endif
    QSet<QChar> letters;
    for (int i = 0; i < drives.size(); ++i) {
        const drivemap::Drive& drive = drives.at(i);
        letters.insert(drive.letter);
        QVERIFY2(QFileInfo(drive.root).isDir(), qPrintable(drive.root));
        // Roots under these system folders are no places for a user's files and must not be
        // offered as drives.
        for (const char* pseudo : {"/proc", "/sys", "/dev"})
            QVERIFY2(!drive.root.startsWith(pseudo), qPrintable(drive.root));
#ifndef Q_OS_WIN
        // Letters are handed out without gaps in list order: index 0 is c, index 2 is e.
        QCOMPARE(drive.letter, QChar(u'c' + i));
#endif
    }
    // A set drops duplicates, so equal sizes mean that no letter was given twice.
    QCOMPARE(letters.size(), drives.size());
}

// A machine whose drives a test mounts and removes, counting how often they are read.
struct FakeMachine
{
    QList<drivemap::Drive> drives {{u'c', "/", ""}};
    int reads = 0;
    // The function captures this, so the machine must outlive each scan that uses it. The tests
    // declare the machine first, which makes it the last to be destroyed.
    drivemap::DriveScan::Scanner scanner()
    {
        return [this] {
            ++reads;
            return drives;
        };
    }
};

void TestDriveMap::aScanReadsTheDrivesOnceAndTheNextOneAnew()
{
    services_->drives.clear();
    FakeMachine machine;
    {
        const drivemap::DriveScan scan(machine.scanner());
        QCOMPARE(machine.reads, 0); // read on first use only
        QCOMPARE(drivemap::rootOf(u'c'), QString("/"));
        QCOMPARE(drivemap::letterOf("/tmp"), QChar(u'c'));
        QCOMPARE(drivemap::toNative("c:\\a"), QString("/a"));
        // Three lookups of different kinds have shared a single read.
        QCOMPARE(machine.reads, 1);

        // Mounted while the scan lives: unseen until the next one.
        machine.drives.append({u'd', "/media/usb", "USB"});
        QCOMPARE(drivemap::rootOf(u'd'), QString());
        {
            // An inner scan reads again, with the outer one's scanner.
            const drivemap::DriveScan inner;
            QCOMPARE(drivemap::rootOf(u'd'), QString("/media/usb"));
            QCOMPARE(machine.reads, 2);
        }
        // With the inner scan gone, the outer one answers again from its own older list, in which
        // d is missing. The total of 3 reads further down shows that this lookup read nothing.
        QCOMPARE(drivemap::rootOf(u'd'), QString());
    }
    const drivemap::DriveScan next(machine.scanner());
    QCOMPARE(drivemap::rootOf(u'd'), QString("/media/usb"));
    QCOMPARE(machine.reads, 3);
    machine.drives.removeLast();
    // Makes the scan in effect give up its list without ending it: the next lookup no longer finds
    // d, and the reads go from 3 to 4.
    drivemap::DriveScan::rescan();
    QCOMPARE(drivemap::rootOf(u'd'), QString());
    QCOMPARE(machine.reads, 4);
}

void TestDriveMap::theDriveListReadsTheDrivesAgainWhenItOpens()
{
    services_->drives.clear();
    FakeMachine machine;
    const drivemap::DriveScan scan(machine.scanner());
    DriveList list;
    QCOMPARE(list.count(), 1);
    const int readsBuilding = machine.reads;
    // Filling the list costs one read, made through the scan that surrounds it.
    QCOMPARE(readsBuilding, 1);

    // A stick put in while the list is shown is offered when the list opens, and a letter typed
    // for it is found, although the scan the list was filled in is still in effect.
    machine.drives.append({u'd', "/media/usb", "USB"});
    // Called through the base class, where showPopup() is public. The call is virtual, so an
    // override in DriveList still runs.
    static_cast<QComboBox&>(list).showPopup();
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.itemText(1), QString("d: [USB]"));
    list.hidePopup();
    machine.drives.append({u'e', "/media/card", ""});
    // The popup has not been opened since e was added, so setDrive() itself has to look for the
    // new drive.
    list.setDrive("e");
    QCOMPARE(list.Drive(), QString("e:"));
    // The plain lookup finds e as well, so the surrounding scan was refreshed and not just the
    // list's own entries.
    QCOMPARE(drivemap::rootOf(u'e'), QString("/media/card"));
}

QTEST_MAIN(TestDriveMap)
#include "test_platform_drivemap.moc"
