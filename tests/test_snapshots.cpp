// Snapshots: the file's name, the numbered names that never replace a file, the folder made on
// demand, the picture and its description; and the description itself.
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include "app/CommandLine.h"
#include "app/dialogs/SavePath.h"
#include "app/tools/CaptureDescription.h"
#include "app/tools/SnapshotWriter.h"
#include "sdk/ImageData.h"
#include "tests/AsUnprivileged.h"

#include <sys/stat.h>

namespace {

// Lists what lies below a folder, as sorted relative paths, so that a test can compare the whole
// content at once and notice any stray file. The sorting matters because QDirIterator promises no
// order.
QStringList treeOf(const QString& dir)
{
    QStringList entries;
    // QDir::System is what makes links that lead nowhere appear in the list. Links to folders are
    // listed but not entered, since following them is not asked for.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(dir).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// A file that cannot be opened gives the same empty result as an empty one. The tests compare with
// content that is not empty, so a file that has vanished still fails.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A check that fails here records the failure but leaves only this helper, not the test that
// called it. The file is closed on return, so its bytes are on disk for the next step.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Two pages of the board's size, each its own pattern.
ImageData twoPages()
{
    ImageData d;
    for (int p = 0; p < 2; ++p) {
        std::uint8_t* page = d.page(p);
        for (int y = 0; y < d.height(); ++y) {
            // Pixels differ by column, row and page: column 1 of row 2 holds 7 on page 0 and 107
            // on page 1, with larger sums wrapping at 256. Pages swapped or rows shifted therefore
            // show up when the picture is read back.
            for (int x = 0; x < d.width(); ++x)
                page[y * d.stride() + x] = std::uint8_t(x + 3 * y + 100 * p);
        }
    }
    return d;
}

// A fixed offset of one hour, so that the expected names and texts do not depend on the time zone
// of the machine.
const QDateTime kTime(QDate(2026, 12, 22), QTime(10, 15, 12, 34), QTimeZone(3600));

// The capture record and the later grab are left at their defaults, so a description of these
// facts has empty capture fields and no "LaterGrab". A test that needs them fills them in on its
// own copy.
CaptureFacts sampleFacts()
{
    CaptureFacts facts;
    facts.configFile = QStringLiteral("/boards/board1.ini");
    facts.boardType = 2;
    facts.channelPair = QStringLiteral("CH0-1");
    facts.triggerMode = QStringLiteral("Normal");
    facts.imageType = QStringLiteral("Gray");
    facts.threshold = 128;
    facts.exposure = 20;
    facts.offset = -5;
    facts.grabNumber = 42;
    facts.time = kTime;
    return facts;
}

} // namespace

// Lets GrabCapture serve as a column in descriptionOfTheCapture_data().
Q_DECLARE_METATYPE(GrabCapture)

class TestSnapshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // init() runs before each test and each row, so every one starts with an empty folder;
        // replacing the pointer deletes the previous folder with all it holds.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Open to the unprivileged user of the permission rows.
        QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
    }

    void baseName_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("pair");
        QTest::addColumn<QString>("expected");
        QTest::newRow("time and pair") << kTime << "CH0-1"
                                       << "20261222-101512-034_CH0-1";
        // The clock time goes into the name as it stands, and the 6 ms are padded to 006 so that
        // the names of one second sort by time.
        QTest::newRow("milliseconds padded")
            << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)) << "CH2-3"
            << "20260102-030405-006_CH2-3";
        // Without a pair the underscore goes as well.
        QTest::newRow("no pair") << kTime << ""
                                 << "20261222-101512-034";
        // The space, the slash, the colon and the accented letter each become one dash. They are
        // not merged, which is why the name ends in two.
        QTest::newRow("what a file name cannot hold") << kTime << "CH 4/5:\u00e9"
                                                      << "20261222-101512-034_CH-4-5--";
    }

    void baseName()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, pair);
        QFETCH(QString, expected);
        QCOMPARE(snapshotBaseName(time, pair), expected);
    }

    // The first name has no number, and the later ones are not padded with zeros.
    void numberedNames()
    {
        QCOMPARE(snapshotFileName("b", 1), QStringLiteral("b.png"));
        QCOMPARE(snapshotFileName("b", 2), QStringLiteral("b-2.png"));
        QCOMPARE(snapshotFileName("b", 10), QStringLiteral("b-10.png"));
    }

    void description_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("east of UTC") << kTime << "2026-12-22T10:15:12.034+01:00";
        // UTC is written as +00:00 and not as Z, so the text has one form for each offset.
        QTest::newRow("UTC has an offset too")
            << QDateTime(QDate(2026, 6, 1), QTime(0, 0), QTimeZone::utc())
            << "2026-06-01T00:00:00.000+00:00";
        // The offset is -(10800 + 1800) = -12600 seconds, which is -03:30; the minutes take no
        // sign of their own.
        QTest::newRow("west, with minutes")
            << QDateTime(QDate(2026, 6, 1), QTime(23, 59, 59, 999), QTimeZone(-(3 * 3600 + 1800)))
            << "2026-06-01T23:59:59.999-03:30";
        // An invalid time gives an empty value, not a made-up date.
        QTest::newRow("unknown") << QDateTime() << "";
    }

    // The names in their order with the values as written; "Time" in each offset's form.
    void description()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        CaptureFacts facts = sampleFacts();
        facts.time = time;
        // The order counts as much as the content. The first eleven fields run from "Software" to
        // "Time" and the nine of the capture follow; descriptionOfTheCapture() relies on those
        // positions.
        const QList<QPair<QString, QString>> expected = {
            {"Software", versionText().trimmed()},
            {"Configuration", "/boards/board1.ini"},
            {"BoardType", "2"},
            {"ChannelPair", "CH0-1"},
            {"TriggerMode", "Normal"},
            {"ImageType", "Gray"},
            {"Threshold", "128"},
            {"ExposureTimeMs", "20"},
            {"Offset", "-5"},
            {"GrabNumber", "42"},
            {"Time", text},
            {"SkewNs", ""},
            {"Page0SourceNs", ""},
            {"Page0HostNs", ""},
            {"Page0FrameNumber", ""},
            {"Page0LostFrames", ""},
            {"Page1SourceNs", ""},
            {"Page1HostNs", ""},
            {"Page1FrameNumber", ""},
            {"Page1LostFrames", ""},
        };
        QCOMPARE(describe(facts), expected);
    }

    // What the board type does not use says so; an unknown board type is empty.
    void descriptionOfUnusedValues()
    {
        CaptureFacts facts = sampleFacts();
        facts.thresholdUsed = false;
        facts.exposureUsed = false;
        facts.boardType = -1;
        const auto fields = describe(facts);
        // A field that is absent gives "(missing)" and not an empty string, otherwise the empty
        // "BoardType" expected below would pass even if the field were gone.
        const auto value = [&](const char* name) {
            for (const auto& [key, v] : fields) {
                if (key == QLatin1String(name))
                    return v;
            }
            return QStringLiteral("(missing)");
        };
        QCOMPARE(value("Threshold"), QStringLiteral("not used"));
        QCOMPARE(value("ExposureTimeMs"), QStringLiteral("not used"));
        QCOMPARE(value("BoardType"), QString());
        // Values that are not used keep their fields, so the count is the same as for a full
        // description.
        QCOMPARE(fields.size(), 20);
    }

    void descriptionOfTheCapture_data()
    {
        QTest::addColumn<GrabCapture>("capture");
        QTest::addColumn<QStringList>("values"); // in captureFields()'s order
        // The three times are chosen apart from each other, so a value taken from the wrong one
        // shows up in the result.
        PageCapture camera;
        camera.known = true;
        camera.sourceNs = 9'000'000'123;
        camera.hostNs = 5'000'000'000;
        camera.captureNs = 5'000'100'000;
        camera.frameNumber = 65535;
        camera.skipped = 2;
        PageCapture later = camera;
        later.sourceNs = 7'000'400'000;
        later.hostNs = 5'000'600'000;
        later.captureNs = 5'000'500'000;
        later.frameNumber = 1;
        later.skipped = 0;
        // A source without its own time or numbers: the host's time stands for the capture's.
        PageCapture bare;
        // Known, but with neither a source time nor a frame number: those two fields stay empty,
        // while the lost frames are still written as 0.
        bare.known = true;
        bare.hostNs = 4'999'000'000;
        bare.captureNs = 4'999'000'000;

        GrabCapture both;
        both.pages[0] = camera;
        both.pages[1] = later;
        // The skew is page 1's capture time less page 0's: 5000500000 - 5000100000 = 400000. The
        // host times lie 600000 apart, so using them by mistake would fail.
        QTest::newRow("both pages, 0.4 ms apart")
            << both << QStringList {"400000",     "9000000123", "5000000000", "65535", "2",
                                    "7000400000", "5000600000", "1",          "0"};
        GrabCapture earlier;
        earlier.pages[0] = camera;
        earlier.pages[1] = bare;
        // Page 1 came first, so the skew is negative: 4999000000 - 5000100000 = -1100000.
        QTest::newRow("page 1 first, without its own time")
            << earlier << QStringList {"-1100000", "9000000123", "5000000000", "65535", "2",
                                       "",         "4999000000", "",           "0"};
        GrabCapture oneChannel;
        oneChannel.pages[0] = camera;
        // A skew needs both pages, so with page 1 unknown it is empty along with that page's four
        // fields.
        QTest::newRow("one channel: no skew, page 1 empty")
            << oneChannel
            << QStringList {"", "9000000123", "5000000000", "65535", "2", "", "", "", ""};
        // Nine values: the skew and four for each of the two pages.
        QTest::newRow("no record") << GrabCapture() << QStringList(9, QString());
    }

    // The capture's fields follow "Time" under fixed names, "LaterGrab" stays last; unknown
    // values are empty, and frames.csv's line holds the same values after the grab number.
    void descriptionOfTheCapture()
    {
        QFETCH(GrabCapture, capture);
        QFETCH(QStringList, values);
        CaptureFacts facts = sampleFacts();
        facts.capture = capture;
        facts.laterGrab = QStringLiteral("grab 43 failed (code 4)");
        const QStringList names {"SkewNs",           "Page0SourceNs",    "Page0HostNs",
                                 "Page0FrameNumber", "Page0LostFrames",  "Page1SourceNs",
                                 "Page1HostNs",      "Page1FrameNumber", "Page1LostFrames"};
        QList<QPair<QString, QString>> expected;
        for (int i = 0; i < names.size(); ++i)
            expected.append({names[i], values[i]});
        QCOMPARE(captureFields(capture), expected);

        const auto fields = describe(facts);
        // The usual twenty fields and "LaterGrab", which is there because a later grab was set.
        QCOMPARE(fields.size(), 21);
        QCOMPARE(fields[10].first, QStringLiteral("Time"));
        // "Time" has index 10, so the capture's nine fields begin at 11.
        QCOMPARE(fields.mid(11, 9), expected);
        // The extra brackets keep the comma between the template arguments from splitting the
        // macro's arguments.
        QCOMPARE(fields.last(), (QPair<QString, QString>("LaterGrab", "grab 43 failed (code 4)")));

        QCOMPARE(frameRecordHeader(), "GrabNumber," + names.join(u',').toLatin1() + '\n');
        // The header and the line are joined from the same two lists as the description, so a
        // column that moves in one and not in the other is caught.
        QCOMPARE(frameRecordLine(facts), "42," + values.join(u',').toLatin1() + '\n');
    }

    // A snapshot with a record carries its fields, the empty ones too.
    void snapshotCarriesTheCapture()
    {
        CaptureFacts facts = sampleFacts();
        facts.capture.pages[0].known = true;
        facts.capture.pages[0].hostNs = 10;
        facts.capture.pages[0].captureNs = 10;
        const SnapshotWriter::Result result = SnapshotWriter(dir_->path()).take(twoPages(), facts);
        QVERIFY2(result.ok, qPrintable(result.reason));
        QImageReader reader(dir_->filePath(result.fileName));
        // text() returns an empty string both for an empty value and for a missing key, so the
        // keys are looked up first to prove that the empty fields were written too.
        const QStringList keys = reader.textKeys();
        for (const auto& [key, value] : describe(facts)) {
            QVERIFY2(keys.contains(key), qPrintable(key));
            QCOMPARE(reader.text(key), value);
        }
        QCOMPARE(reader.text("Page0HostNs"), QStringLiteral("10"));
        // Only page 0 has a record, so there is nothing to measure a skew against.
        QCOMPARE(reader.text("SkewNs"), QString());
    }

    // Both pages stacked in one lossless PNG, with every field of the description as text.
    void snapshotHoldsPagesAndDescription()
    {
        const ImageData image = twoPages();
        SnapshotWriter writer(dir_->path());

        const SnapshotWriter::Result result = writer.take(image, sampleFacts());

        QVERIFY2(result.ok, qPrintable(result.reason));
        QCOMPARE(result.fileName, QStringLiteral("20261222-101512-034_CH0-1.png"));
        const QString path = dir_->filePath(result.fileName);
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("png"));
        for (const auto& [key, value] : describe(sampleFacts()))
            QCOMPARE(reader.text(key), value);
        // One byte per pixel, so that a scan line can be indexed by column whatever format the
        // reader delivered.
        const QImage back = reader.read().convertToFormat(QImage::Format_Grayscale8);
        QCOMPARE(back.size(), QSize(640, 960));
        // The first and last rows of each page. Row 480 is row 0 of page 1, as 480 / 480 = 1 and
        // 480 % 480 = 0, so the seam between the pages is tested from both sides.
        for (int y : {0, 479, 480, 959}) {
            for (int x : {0, 1, 639}) {
                const std::uint8_t want = image.page(y / 480)[(y % 480) * image.stride() + x];
                QCOMPARE(back.constScanLine(y)[x], want);
            }
        }
        // The snapshot is the only entry, so nothing temporary may be left beside it.
        QCOMPARE(treeOf(dir_->path()), QStringList {result.fileName});
    }

    // A name that is taken gets the next free number; what held the names stays as it was.
    void takenNamesAreNeverReplaced()
    {
        const QString base = "20261222-101512-034_CH0-1";
        writeFile(dir_->filePath(base + ".png"), "old");
        writeFile(dir_->filePath(base + "-2.png"), "older");
        // A link whose target does not exist. A check that follows links would call this name
        // free, and writing to it would create the target.
        QVERIFY(QFile::link(dir_->filePath("nowhere"), dir_->filePath(base + "-3.png")));
        SnapshotWriter writer(dir_->path());

        const SnapshotWriter::Result result = writer.take(twoPages(), sampleFacts());

        QVERIFY2(result.ok, qPrintable(result.reason));
        QCOMPARE(result.fileName, base + "-4.png");
        QCOMPARE(readAll(dir_->filePath(base + ".png")), QByteArray("old"));
        QCOMPARE(readAll(dir_->filePath(base + "-2.png")), QByteArray("older"));
        QVERIFY(QFileInfo(dir_->filePath(base + "-3.png")).isSymLink());
        // Had the link been written through, this file would now exist.
        QVERIFY(!QFileInfo::exists(dir_->filePath("nowhere")));
        // The two old files, the link and the new snapshot.
        QCOMPARE(treeOf(dir_->path()).size(), 4);
    }

    // A link planted at a snapshot's name, to a file elsewhere or to a folder, is not followed:
    // what it leads to stays as it was, and the snapshot takes the next name.
    void plantedLinkIsNotFollowed()
    {
        const QString base = "20261222-101512-034_CH0-1";
        QVERIFY(QDir(dir_->path()).mkpath("elsewhere/folder"));
        const QString victim = dir_->filePath("elsewhere/victim.png");
        writeFile(victim, "victim");
        // The snapshots get a folder beside "elsewhere", so that each can be listed without the
        // other.
        QVERIFY(QDir(dir_->path()).mkdir("shots"));
        const QString shots = dir_->filePath("shots");
        QVERIFY(QFile::link(victim, QDir(shots).filePath(base + ".png")));
        QVERIFY(
            QFile::link(dir_->filePath("elsewhere/folder"), QDir(shots).filePath(base + "-2.png")));
        SnapshotWriter writer(shots);

        const SnapshotWriter::Result result = writer.take(twoPages(), sampleFacts());

        QVERIFY2(result.ok, qPrintable(result.reason));
        QCOMPARE(result.fileName, base + "-3.png");
        QCOMPARE(readAll(victim), QByteArray("victim"));
        // Neither a new file beside the victim nor one inside the linked folder.
        QCOMPARE(treeOf(dir_->filePath("elsewhere")), (QStringList {"folder", "victim.png"}));
        // The link itself must survive, not only the file it leads to.
        QCOMPARE(QFileInfo(QDir(shots).filePath(base + ".png")).symLinkTarget(), victim);
        QCOMPARE(QImage(QDir(shots).filePath(result.fileName)).size(), QSize(640, 960));
    }

    // Ten snapshots of one millisecond make ten files, numbered after the first.
    void tenInOneSecond()
    {
        SnapshotWriter writer(dir_->path());
        QStringList names;
        for (int i = 0; i < 10; ++i) {
            // The facts carry a fixed time, so each round asks for the same base name and only the
            // number can tell the files apart.
            const SnapshotWriter::Result result = writer.take(twoPages(), sampleFacts());
            QVERIFY2(result.ok, qPrintable(result.reason));
            names << result.fileName;
        }
        QCOMPARE(names.first(), QStringLiteral("20261222-101512-034_CH0-1.png"));
        QCOMPARE(names.last(), QStringLiteral("20261222-101512-034_CH0-1-10.png"));
        // treeOf() sorts as text, which puts "-10" before "-2", so the names are sorted the same
        // way before the comparison.
        names.sort();
        QCOMPARE(treeOf(dir_->path()), names);
    }

    // Two writers racing for the same names: every snapshot gets a file of its own, and every
    // file holds a whole picture.
    void racingWritersShareNoName()
    {
        constexpr int kEach = 12;
        const ImageData image = twoPages();
        // Given its full size before the threads start: each thread then writes only its own
        // twelve slots, the vector never moves, and no lock is needed.
        std::vector<SnapshotWriter::Result> results(2 * kEach);
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            // t is captured by value because the loop changes it while the thread may not have
            // started yet. The image is shared, but only read.
            threads.emplace_back([&, t] {
                SnapshotWriter writer(dir_->path());
                for (int i = 0; i < kEach; ++i)
                    results[std::size_t(t * kEach + i)] = writer.take(image, sampleFacts());
            });
        }
        // Both threads are joined before a result is read, and the checks run on the main thread
        // only.
        for (std::thread& thread : threads)
            thread.join();

        QStringList names;
        for (const SnapshotWriter::Result& result : results) {
            QVERIFY2(result.ok, qPrintable(result.reason));
            names << result.fileName;
        }
        names.sort();
        // A name handed out twice would stand twice in this list but once in the folder, so the
        // two would differ.
        QCOMPARE(treeOf(dir_->path()), names);
        QCOMPARE(names.size(), 2 * kEach);
        for (const QString& name : names)
            QCOMPARE(QImage(dir_->filePath(name)).size(), QSize(640, 960));
    }

    // A missing folder is made with the folders above it.
    void missingFolderIsMade()
    {
        const QString folder = dir_->filePath("a/b/shots");
        SnapshotWriter writer(folder);

        const SnapshotWriter::Result result = writer.take(twoPages(), sampleFacts());

        QVERIFY2(result.ok, qPrintable(result.reason));
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(result.fileName)));
    }

    // The %1 in a reason stands for the temporary folder, whose path is known only once the test
    // runs.
    void unusableFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file in its place")
            << "file"
            << QStringLiteral("cannot make the folder: \"%1/file\": is a file, not a "
                              "folder");
        // The reason names the file that is in the way, not the folder that was asked for below
        // it.
        QTest::newRow("below a file")
            << "file/shots"
            << QStringLiteral("cannot make the folder: \"%1/file\": is a file, "
                              "not a folder");
        // Here the folder exists, so making it succeeds and the failure comes from the picture
        // itself; the message therefore names the file. In the next row it is the folder that
        // cannot be made.
        QTest::newRow("a folder that may not be written")
            << "read-only"
            << QStringLiteral("cannot write \"%1/read-only/20261222-101512-034_CH0-1.png\": "
                              "Permission denied");
        QTest::newRow("below a folder that may not be written")
            << "read-only/shots"
            << QStringLiteral("cannot make the folder: \"%1/read-only/shots\": Permission denied");
    }

    // A folder that cannot be made or written gives the reason, and no file anywhere.
    void unusableFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        writeFile(dir_->filePath("file"), "a file");
        QVERIFY(QDir(dir_->path()).mkdir("read-only"));
        // Mode 0555 lets the folder be entered and listed but not written. Root is not held back
        // by it, which is why the snapshot below is taken as an unprivileged user.
        QCOMPARE(::chmod(QFile::encodeName(dir_->filePath("read-only")).constData(), 0555), 0);
        const QStringList before = treeOf(dir_->path());
        SnapshotWriter writer(dir_->filePath(folder));

        // Declared outside the block so that the result can be checked after the user object is
        // gone.
        SnapshotWriter::Result result;
        {
            const AsUnprivileged user;
            if (!user.ok())
                QSKIP("cannot run as an unprivileged user here");
            result = writer.take(twoPages(), sampleFacts());
        }

        QVERIFY(!result.ok);
        QVERIFY(result.fileName.isEmpty());
        QCOMPARE(result.reason, reason.arg(dir_->path()));
        // No half-made folder and no partial file may remain after a refusal.
        QCOMPARE(treeOf(dir_->path()), before);
    }

    // Without a folder of their own, snapshots go to the save dialog's pictures subfolder.
    void defaultFolderIsThePicturesSubfolder()
    {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // The rest needs a real pictures folder to compare with, and some systems name none.
        if (pictures.isEmpty())
            QSKIP("the system names no pictures folder");
        QCOMPARE(SnapshotWriter().folder(), defaultSnapshotFolder());
        QCOMPARE(defaultSnapshotFolder(), QDir(pictures).filePath("QELSample"));
        // The save dialog makes and opens the same folder where the program's may not be written.
        const QString own = dir_->filePath("Pictures");
        QCOMPARE(saveStartFolder("/program", false, own),
                 QDir::toNativeSeparators(picturesSubfolder(own)));
        // The call above has to have made the folder, since the test never does.
        QVERIFY(QFileInfo(picturesSubfolder(own)).isDir());
        // Without a pictures folder the answer is empty, not a bare "QELSample" that would land in
        // the working folder.
        QCOMPARE(picturesSubfolder(QString()), QString());
    }

private:
    // A pointer, so that init() can put a new folder in its place for each row.
    std::unique_ptr<QTemporaryDir> dir_;
};

// A QCoreApplication is enough, since reading and writing a QImage needs no display.
QTEST_GUILESS_MAIN(TestSnapshots)
#include "test_snapshots.moc"
