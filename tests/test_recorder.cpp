// The recorder: numbered PNGs written on a worker thread through a short queue, the limit, the
// stop that returns at once while the worker drains the queue, the bounded stop of the exit, write
// failures and destruction while recording.
#include <csignal>
#include <cstring>
#include <memory>
#include <numeric>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/dialogs/SavePath.h"
#include "app/tools/Recorder.h"
#include "sdk/ImageFiles.h"
#include "tests/AsUnprivileged.h"

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

ImageData frameOf(std::uint8_t level)
{
    ImageData d;
    for (int p = 0; p < d.pageCount(); ++p)
        std::memset(d.page(p), level + p, d.pageBytes());
    return d;
}

CaptureFacts factsOf(qint64 grab)
{
    CaptureFacts facts;
    facts.channelPair = QStringLiteral("CH0-1");
    facts.grabNumber = grab;
    facts.time = QDateTime::currentDateTime();
    return facts;
}

// Facts whose record names the grab in its frame numbers.
CaptureFacts recordedFactsOf(qint64 grab)
{
    CaptureFacts facts = factsOf(grab);
    for (PageCapture& page : facts.capture.pages) {
        page.known = true;
        page.frameNumber = quint64(grab) * 10;
        page.hostNs = grab * 1'000'000;
        page.captureNs = page.hostNs;
    }
    facts.capture.pages[1].captureNs += 400'000;
    return facts;
}

// The lines of a recording's frames.csv, header first, each with its '\n'.
QList<QByteArray> recordsOf(const Recorder& recorder)
{
    QFile f(QDir(recorder.folder()).filePath(QString::fromLatin1(kFrameRecordsName)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    while (!f.atEnd())
        lines << f.readLine();
    return lines;
}

// Every entry of a folder, hidden ones too.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Stops the recording and waits for its last files, as the exit does.
bool stopAndDrain(Recorder& recorder)
{
    return recorder.stopWithin(std::chrono::steady_clock::now() + std::chrono::seconds(30));
}

// A big frame: 4096 x 4096 pages, as a camera of that size gives.
ImageData bigFrame(std::uint8_t level)
{
    ImageData d;
    d.shape(4096, 4096, QelImageType::Gray);
    d.setPageCount(2);
    for (int p = 0; p < d.pageCount(); ++p)
        std::memset(d.page(p), level + p, d.pageBytes());
    return d;
}

// Holds the recorder's worker in each write until the test lets it go: the worker says when it
// has a frame in hand, and waits for a permit to write it. Whatever is left is let go at the end
// of the scope, and a worker kept waiting 20 s writes anyway, so that a stop() that waits for the
// worker fails the checks after it instead of hanging.
struct HeldWriter
{
    QSemaphore inHand;
    QSemaphore permits;

    void holdWritesOf(Recorder& recorder)
    {
        recorder.setWriteFrame([this](const ImageData& image, const QString& path,
                                      const imagefile::Fields& fields) {
            inHand.release();
            permits.tryAcquire(1, 20000);
            return imagefile::writeImageFile(image, path, fields, imagefile::WriteMode::CreateNew);
        });
    }
};

struct LetGo
{
    HeldWriter& writer;
    ~LetGo() { writer.permits.release(1 << 20); }
};

// What a recording's folder holds after count written frames, in entriesOf()'s order.
QStringList numberedFiles(qint64 count)
{
    QStringList names;
    for (qint64 n = 1; n <= count; ++n)
        names << recordedFileName(n);
    names << QString::fromLatin1(kFrameRecordsName);
    return names;
}

} // namespace

class TestRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
    }

    void names()
    {
        const QDateTime start(QDate(2026, 12, 22), QTime(10, 15, 12, 999));
        QCOMPARE(recordingFolderName(start, 1), QStringLiteral("rec-20261222-101512"));
        QCOMPARE(recordingFolderName(start, 2), QStringLiteral("rec-20261222-101512-2"));
        QCOMPARE(recordedFileName(1), QStringLiteral("000001.png"));
        QCOMPARE(recordedFileName(1000), QStringLiteral("001000.png"));
        QCOMPARE(recordedFileName(1234567), QStringLiteral("1234567.png"));
    }

    // Frames offered faster than they are written: each is written or dropped, and the files
    // are numbered without a gap, each with its picture and description.
    void everyFrameIsWrittenOrDropped()
    {
        Recorder recorder(dir_->filePath("shots"));
        QString reason;
        QVERIFY2(recorder.start(reason), qPrintable(reason));
        QVERIFY(recorder.active());
        QVERIFY(recorder.folder().startsWith(dir_->filePath("shots/rec-")));

        for (int i = 1; i <= 100; ++i)
            recorder.offer(frameOf(std::uint8_t(i)), factsOf(i));
        QVERIFY(stopAndDrain(recorder));

        QVERIFY(!recorder.active());
        QCOMPARE(recorder.written() + recorder.dropped(), 100);
        QVERIFY(recorder.written() >= 1);
        QCOMPARE(entriesOf(recorder.folder()), numberedFiles(recorder.written()));
        QVERIFY(recorder.lastError().isEmpty());
        // The first frame offered is always taken.
        QImageReader reader(QDir(recorder.folder()).filePath(recordedFileName(1)));
        QCOMPARE(reader.text("GrabNumber"), QStringLiteral("1"));
        QCOMPARE(reader.text("ChannelPair"), QStringLiteral("CH0-1"));
        const QImage first = reader.read().convertToFormat(QImage::Format_Grayscale8);
        QCOMPARE(first.size(), QSize(640, 960));
        QCOMPARE(first.pixelColor(0, 0), QColor(1, 1, 1));
        QCOMPARE(first.pixelColor(0, 959), QColor(2, 2, 2));
    }

    // The recording keeps its own copy: a frame changed right after the offer is written as it
    // was offered.
    void offeredFrameIsCopied()
    {
        Recorder recorder(dir_->path());
        QString reason;
        QVERIFY2(recorder.start(reason), qPrintable(reason));
        ImageData frame = frameOf(10);
        recorder.offer(frame, factsOf(1));
        std::memset(frame.page(0), 200, frame.pageBytes());
        QVERIFY(stopAndDrain(recorder));

        QCOMPARE(recorder.written(), 1);
        const QImage back(QDir(recorder.folder()).filePath(recordedFileName(1)));
        QCOMPARE(qGray(back.pixel(5, 5)), 10);
    }

    // A recording ends by itself at the limit, says so once, and takes no more frames.
    void limitEndsTheRecording()
    {
        Recorder recorder(dir_->path(), 3);
        QSignalSpy finished(&recorder, &Recorder::finished);
        QString reason;
        QVERIFY2(recorder.start(reason), qPrintable(reason));
        for (int i = 1; i <= 10; ++i)
            recorder.offer(frameOf(std::uint8_t(i)), factsOf(i));

        QVERIFY(finished.wait(10000));
        QVERIFY(!recorder.active());
        QCOMPARE(recorder.written(), 3);
        QCOMPARE(recorder.dropped(), 0);
        recorder.offer(frameOf(1), factsOf(11));
        QVERIFY(stopAndDrain(recorder));
        QCOMPARE(entriesOf(recorder.folder()), numberedFiles(3));
        QCOMPARE(finished.count(), 1);

        // The next recording starts from 0 in a folder of its own.
        const QString first = recorder.folder();
        QVERIFY2(recorder.start(reason), qPrintable(reason));
        QVERIFY(recorder.folder() != first);
        QCOMPARE(recorder.written(), 0);
        recorder.stop();
    }

    // stop() returns while the worker still holds a full queue of big frames: it never waits for
    // the writes (the worker is held in its first write until after stop() has returned). The
    // worker then writes every queued frame and says once that it ended, which is not an ending
    // by itself.
    void stopReturnsAtOnceAndTheWorkerDrainsTheQueue()
    {
        HeldWriter writer;
        Recorder recorder(dir_->path(), 1000, 2);
        const LetGo letGo {writer};
        writer.holdWritesOf(recorder);
        QSignalSpy finished(&recorder, &Recorder::finished);
        QSignalSpy ended(&recorder, &Recorder::ended);
        QString reason;
        QVERIFY2(recorder.start(reason), qPrintable(reason));
        recorder.offer(bigFrame(1), factsOf(1));
        QVERIFY(writer.inHand.tryAcquire(1, 10000)); // the first frame is in the worker's hands
        for (int i = 2; i <= 4; ++i) // two fill the queue, the last finds it full
            recorder.offer(bigFrame(std::uint8_t(i)), factsOf(i));
        QCOMPARE(recorder.dropped(), 1);

        recorder.stop();
        QVERIFY(recorder.active());
        QVERIFY(recorder.stopping());
        QCOMPARE(recorder.written(), 0);
        // A stopped recording takes nothing more and counts nothing more.
        recorder.offer(bigFrame(5), factsOf(5));
        QCOMPARE(recorder.dropped(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 0);

        writer.permits.release(3);
        QVERIFY(ended.wait(30000));
        QVERIFY(!recorder.active());
        QVERIFY(!recorder.stopping());
        QCOMPARE(recorder.written(), 3);
        QCOMPARE(recorder.dropped(), 1);
        QCOMPARE(entriesOf(recorder.folder()), numberedFiles(3));
        QCOMPARE(
            QImageReader(QDir(recorder.folder()).filePath(recordedFileName(3))).text("GrabNumber"),
            QStringLiteral("3"));
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(finished.count(), 0);
    }

    // The exit's stop waits at most until its deadline; past it the frames not begun are dropped
    // and counted, the frame in hand is still written whole, and nothing else is.
    void boundedStopDropsWhatItCannotWrite()
    {
        HeldWriter writer;
        Recorder recorder(dir_->path(), 1000, 8);
        const LetGo letGo {writer};
        writer.holdWritesOf(recorder);
        QSignalSpy ended(&recorder, &Recorder::ended);
        QString reason;
        QVERIFY2(recorder.start(reason), qPrintable(reason));
        recorder.offer(frameOf(1), factsOf(1));
        QVERIFY(writer.inHand.tryAcquire(1, 10000));
        for (int i = 2; i <= 6; ++i)
            recorder.offer(frameOf(std::uint8_t(i)), factsOf(i));

        QVERIFY(!recorder.stopWithin(std::chrono::steady_clock::now()));
        QCOMPARE(recorder.dropped(), 5);
        writer.permits.release(1);
        QVERIFY(ended.wait(10000));
        QVERIFY(stopAndDrain(recorder));
        QCOMPARE(recorder.written(), 1);
        QCOMPARE(recorder.dropped(), 5);
        QCOMPARE(entriesOf(recorder.folder()), numberedFiles(1));
        QCOMPARE(writer.inHand.available(), 0); // no other frame was begun
    }

    void writeFailureEndsTheRecording_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder taken away") << "removed"
                                           << "No such file or directory";
        QTest::newRow("folder made read-only") << "read-only"
                                               << "Permission denied";
    }

    // A write that fails ends the recording with the reason and drops what was queued; the
    // recorder can start again.
    void writeFailureEndsTheRecording()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        Recorder recorder(dir_->path());
        QSignalSpy finished(&recorder, &Recorder::finished);
        QString why;
        QVERIFY2(recorder.start(why), qPrintable(why));
        const QString folder = recorder.folder();
        if (how == "removed")
            QVERIFY(QDir(folder).removeRecursively());
        else
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        {
            const AsUnprivileged user;
            if (!user.ok())
                QSKIP("cannot run as an unprivileged user here");
            for (int i = 1; i <= 5; ++i)
                recorder.offer(frameOf(std::uint8_t(i)), factsOf(i));
            QTRY_VERIFY_WITH_TIMEOUT(!recorder.active(), 10000);
        }

        QVERIFY2(recorder.lastError().endsWith(": " + reason), qPrintable(recorder.lastError()));
        QVERIFY(recorder.lastError().contains(recordedFileName(1)));
        QCOMPARE(recorder.written(), 0);
        // The failed frame and those queued behind it; later ones found the recording ended.
        const qint64 dropped = recorder.dropped();
        QVERIFY2(dropped >= 1 && dropped <= 5, qPrintable(QString::number(dropped)));
        QTRY_COMPARE(finished.count(), 1);
        if (how == "read-only")
            QCOMPARE(entriesOf(folder), numberedFiles(0));
        // An ended recording takes nothing more, and counts nothing more.
        recorder.offer(frameOf(1), factsOf(6));
        QCOMPARE(recorder.dropped(), dropped);

        QVERIFY2(recorder.start(why), qPrintable(why));
        QVERIFY(recorder.lastError().isEmpty());
        recorder.offer(frameOf(1), factsOf(7));
        QVERIFY(stopAndDrain(recorder));
        QCOMPARE(recorder.written(), 1);
    }

    void startRefusals()
    {
        QFile file(dir_->filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString reason;
        Recorder onFile(dir_->filePath("file"));
        QVERIFY(!onFile.start(reason));
        QCOMPARE(reason,
                 QStringLiteral("cannot make the folder: \"%1\": is a file, not a folder")
                     .arg(dir_->filePath("file")));
        QVERIFY(!onFile.active());

        Recorder recorder(dir_->path());
        QVERIFY2(recorder.start(reason), qPrintable(reason));
        QVERIFY(!recorder.start(reason));
        QCOMPARE(reason, QStringLiteral("a recording is running"));
        // Two recordings started in one second get folders of their own.
        Recorder other(dir_->path());
        QVERIFY2(other.start(reason), qPrintable(reason));
        QVERIFY(other.folder() != recorder.folder());
        QVERIFY(QFileInfo(other.folder()).isDir());
        // Without a folder of its own, the snapshots' default folder.
        QCOMPARE(Recorder(QString()).snapshotFolder(), defaultSnapshotFolder());
    }

    // Links planted at a recording's names are not followed, and what they lead to stays as it
    // was: at the folder's name (for any second the start may fall in) the recording takes the
    // next name; at a frame's name, planted once the folder is made, the write fails with the
    // reason instead of going through the link.
    // frames.csv holds its header from the start, and a line for a frame only once its PNG is
    // whole: none for the frame in the worker's hands, none for a dropped frame. Its lines are
    // the PNGs' in their order.
    void recordsFollowTheWrittenFrames()
    {
        HeldWriter writer;
        Recorder recorder(dir_->path(), 1000, 2);
        const LetGo letGo {writer};
        writer.holdWritesOf(recorder);
        QString reason;
        QVERIFY2(recorder.start(reason), qPrintable(reason));
        QCOMPARE(recordsOf(recorder), QList<QByteArray> {frameRecordHeader()});
        recorder.offer(bigFrame(1), recordedFactsOf(1));
        QVERIFY(writer.inHand.tryAcquire(1, 10000));
        for (int i = 2; i <= 5; ++i) // 2 and 3 fill the queue, 4 and 5 are dropped
            recorder.offer(bigFrame(std::uint8_t(i)), recordedFactsOf(i));
        QCOMPARE(recorder.dropped(), 2);
        QCOMPARE(recordsOf(recorder).size(), 1);

        writer.permits.release(1);
        QVERIFY(writer.inHand.tryAcquire(1, 10000)); // frame 1 is written, 2 is in hand
        QCOMPARE(recordsOf(recorder),
                 (QList<QByteArray> {frameRecordHeader(), frameRecordLine(recordedFactsOf(1))}));
        recorder.offer(bigFrame(6), recordedFactsOf(6));
        writer.permits.release(3);
        QVERIFY(stopAndDrain(recorder));

        QCOMPARE(recorder.written(), 4);
        const QList<QByteArray> lines = recordsOf(recorder);
        QCOMPARE(lines.size(), 1 + 4);
        for (int n = 1; n <= 4; ++n) {
            const QString grab = QImageReader(QDir(recorder.folder()).filePath(recordedFileName(n)))
                                     .text("GrabNumber");
            QCOMPARE(lines[n], frameRecordLine(recordedFactsOf(grab.toLongLong())));
        }
        QCOMPARE(lines[4], frameRecordLine(recordedFactsOf(6)));
    }

    // The lines go to the file made with the folder, also when its name is taken by a link
    // meanwhile: nothing is written through it.
    void recordsNeverGoThroughAPlantedLink()
    {
        const QString victim = dir_->filePath("victim.csv");
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("victim");
        }
        Recorder recorder(dir_->filePath("shots"));
        QString reason;
        QVERIFY2(recorder.start(reason), qPrintable(reason));
        const QString records = QDir(recorder.folder()).filePath(kFrameRecordsName);
        QVERIFY(QFile::remove(records));
        QVERIFY(QFile::link(victim, records));
        recorder.offer(frameOf(1), recordedFactsOf(1));
        QVERIFY(stopAndDrain(recorder));

        QCOMPARE(recorder.written(), 1);
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("victim"));
    }

    // A line that does not fit (past the process's file size limit, as on a full disk) ends the
    // recording with the file's reason; its PNG stays, and frames.csv ends with its last whole
    // line, one for each PNG before it.
    void recordThatCannotBeWrittenEndsTheRecording()
    {
        Recorder recorder(dir_->path());
        QString reason;
        QVERIFY2(recorder.start(reason), qPrintable(reason));
        const QString records = QDir(recorder.folder()).filePath(kFrameRecordsName);
        constexpr rlim_t kLimit = 4096;
        {
            rlimit old {};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = old;
            small.rlim_cur = kLimit;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            for (qint64 grab = 1; grab <= 100 && recorder.active(); ++grab) {
                recorder.offer(frameOf(std::uint8_t(grab)), recordedFactsOf(grab));
                QTRY_VERIFY_WITH_TIMEOUT(recorder.written() == grab || !recorder.active(), 10000);
            }
            QTRY_VERIFY_WITH_TIMEOUT(!recorder.active(), 10000);
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }

        QVERIFY2(
            recorder.lastError().startsWith(QStringLiteral("cannot write \"%1\"").arg(records)),
            qPrintable(recorder.lastError()));
        QVERIFY2(recorder.lastError().endsWith(": File too large"),
                 qPrintable(recorder.lastError()));
        QCOMPARE(recorder.dropped(), 0);
        const qint64 written = recorder.written();
        QVERIFY(written > 1);
        QCOMPARE(entriesOf(recorder.folder()), numberedFiles(written));
        const QList<QByteArray> lines = recordsOf(recorder);
        QCOMPARE(lines.size(), 1 + written - 1);
        QCOMPARE(QFileInfo(records).size(),
                 std::accumulate(lines.begin(), lines.end(), qint64(0),
                                 [](qint64 sum, const QByteArray& l) { return sum + l.size(); }));
        for (qint64 n = 1; n < written; ++n)
            QCOMPARE(lines[n], frameRecordLine(recordedFactsOf(n)));
    }

    void plantedLinksAreNeverFollowed()
    {
        QVERIFY(QDir(dir_->path()).mkpath("elsewhere/folder"));
        const QString victim = dir_->filePath("elsewhere/victim.png");
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("victim");
        }
        QVERIFY(QDir(dir_->path()).mkdir("shots"));
        const QDir shots(dir_->filePath("shots"));
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = 0; second < 5; ++second) {
            QVERIFY(QFile::link(dir_->filePath("elsewhere/folder"),
                                shots.filePath(recordingFolderName(now.addSecs(second), 1))));
        }

        Recorder recorder(shots.path());
        QString reason;
        QVERIFY2(recorder.start(reason), qPrintable(reason));
        const QFileInfo folder(recorder.folder());
        QVERIFY(folder.isDir() && !folder.isSymLink());
        QVERIFY(folder.fileName().endsWith("-2"));
        QVERIFY(QFile::link(victim, QDir(recorder.folder()).filePath(recordedFileName(1))));
        recorder.offer(frameOf(1), factsOf(1));
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.active(), 10000);

        QCOMPARE(recorder.written(), 0);
        QVERIFY2(recorder.lastError().endsWith(": File exists"), qPrintable(recorder.lastError()));
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("victim"));
        QCOMPARE(entriesOf(dir_->filePath("elsewhere")), (QStringList {"folder", "victim.png"}));
        QCOMPARE(entriesOf(dir_->filePath("elsewhere/folder")), QStringList());
    }

    // A recorder destroyed while it records stops and leaves only whole files behind.
    void destroyedWhileRecording()
    {
        auto recorder = std::make_unique<Recorder>(dir_->path());
        QString reason;
        QVERIFY2(recorder->start(reason), qPrintable(reason));
        const QString folder = recorder->folder();
        for (int i = 1; i <= 20; ++i)
            recorder->offer(frameOf(std::uint8_t(i)), factsOf(i));
        recorder.reset();

        const QStringList files = QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        QCOMPARE(entriesOf(folder), numberedFiles(files.size()));
        for (const QString& name : files)
            QCOMPARE(QImage(QDir(folder).filePath(name)).size(), QSize(640, 960));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestRecorder)
#include "test_recorder.moc"
