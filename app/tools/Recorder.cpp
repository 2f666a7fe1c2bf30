#include "Recorder.h"

#include <cerrno>
#include <optional>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "app/dialogs/SavePath.h"
#include "platform/RegularFile.h"
#include "sdk/ImageFiles.h"

namespace {

// Recordings started within one second get numbers; past this many the folder is taken to be
// full of names not made here.
constexpr int kMaxFolderNumber = 1000;

} // namespace

QString recordingFolderName(const QDateTime& start, int n)
{
    const QString base = QStringLiteral("rec-") + start.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return n <= 1 ? base : QStringLiteral("%1-%2").arg(base).arg(n);
}

QString recordedFileName(qint64 n)
{
    // The zeros keep the files in frame order when sorted by name, up to 999999; frame 1000000
    // simply gets a seventh digit.
    return QStringLiteral("%1.png").arg(n, 6, 10, QChar(u'0'));
}

Recorder::Recorder(QString snapshotFolder, qint64 limit, int queueFrames, QObject* parent)
    : QObject(parent),
      snapshotFolder_(snapshotFolder.isEmpty() ? defaultSnapshotFolder()
                                               : std::move(snapshotFolder)),
      limit_(limit < 1 ? 1 : limit),
      queueFrames_(std::size_t(queueFrames < 1 ? 1 : queueFrames)),
      write_([](const ImageData& image, const QString& path,
                const QList<QPair<QString, QString>>& fields) {
          return imagefile::writeImageFile(image, path, fields, imagefile::WriteMode::CreateNew);
      })
{ }

Recorder::~Recorder()
{
    stop();
    join();
    if (records_)
        std::fclose(records_);
}

void Recorder::setWriteFrame(WriteFrame write)
{
    if (!active_ && write)
        write_ = std::move(write);
}

bool Recorder::stopping() const
{
    const std::lock_guard lock(mutex_);
    return stopRequested_ && !workerEnded_;
}

QString Recorder::lastError() const
{
    const std::lock_guard lock(mutex_);
    return lastError_;
}

bool Recorder::start(QString& reason)
{
    if (active_) {
        reason = QStringLiteral("a recording is running");
        return false;
    }
    // A recording that ended by itself has a worker that is done but not joined yet.
    join();
    if (snapshotFolder_.isEmpty()) {
        reason = QStringLiteral("the system names no pictures folder; give one with "
                                "--snapshot-dir");
        return false;
    }
    const QString made = regularfile::makeFolder(snapshotFolder_);
    if (!made.isEmpty()) {
        reason = QStringLiteral("cannot make the folder: ") + made;
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    QString folder;
    for (int n = 1; folder.isEmpty(); ++n) {
        if (n > kMaxFolderNumber) {
            reason = QStringLiteral("no free folder name in \"%1\"").arg(snapshotFolder_);
            return false;
        }
        const QString candidate = QDir(snapshotFolder_).filePath(recordingFolderName(now, n));
        bool taken = false;
        const QString failure = regularfile::makeNewFolder(candidate, &taken);
        if (failure.isEmpty()) {
            folder = candidate;
        } else if (!taken) {
            reason = QStringLiteral("cannot make \"%1\": %2").arg(candidate, failure);
            return false;
        }
    }

    // The records' file is made with the folder, never through a name planted in it since.
    const QString recordsPath = QDir(folder).filePath(QString::fromLatin1(kFrameRecordsName));
    const QByteArray header = frameRecordHeader();
    QString failure = regularfile::createNew(recordsPath, header);
    std::FILE* records
        = failure.isEmpty() ? regularfile::openForAppend(recordsPath, failure) : nullptr;
    if (!records) {
        QFile::remove(recordsPath);
        QDir().rmdir(folder);
        reason = QStringLiteral("cannot write \"%1\": %2").arg(recordsPath, failure);
        return false;
    }
    // Unbuffered: each line goes to the file in one write, and nothing is left for the close.
    std::setvbuf(records, nullptr, _IONBF, 0);
    if (records_)
        std::fclose(records_);
    records_ = records;
    recordsPath_ = recordsPath;
    recordsSize_ = header.size();

    folder_ = folder;
    accepted_ = 0;
    written_ = 0;
    dropped_ = 0;
    {
        const std::lock_guard lock(mutex_);
        queue_.clear();
        accepting_ = true;
        stopRequested_ = false;
        workerEnded_ = false;
        lastError_.clear();
    }
    active_ = true;
    worker_ = std::thread(&Recorder::run, this);
    return true;
}

void Recorder::offer(const ImageData& image, const CaptureFacts& facts)
{
    if (!active_)
        return;
    {
        const std::lock_guard lock(mutex_);
        if (!accepting_)
            return;
        if (queue_.size() >= queueFrames_) {
            ++dropped_;
            return;
        }
    }
    // Copied outside the lock, so that the worker never waits for it. Only this thread adds to
    // the queue, so the room found above is still there. The description is made here too: the
    // worker never reads the time zone, which the C library shares between threads.
    Frame frame {image, describe(facts), frameRecordLine(facts)};
    {
        const std::lock_guard lock(mutex_);
        if (!accepting_) // the worker failed meanwhile
            return;
        queue_.push_back(std::move(frame));
        if (++accepted_ >= limit_)
            accepting_ = false;
    }
    wake_.notify_one();
}

void Recorder::stop()
{
    {
        const std::lock_guard lock(mutex_);
        accepting_ = false;
        stopRequested_ = true;
    }
    wake_.notify_one();
}

bool Recorder::stopWithin(std::chrono::steady_clock::time_point deadline)
{
    {
        std::unique_lock lock(mutex_);
        accepting_ = false;
        stopRequested_ = true;
        wake_.notify_one();
        if (!ended_.wait_until(lock, deadline, [this] { return workerEnded_; })) {
            // What the worker has not begun is given up; the file in hand it finishes.
            dropped_ += qint64(queue_.size());
            queue_.clear();
            return false;
        }
    }
    join();
    return true;
}

void Recorder::join()
{
    if (worker_.joinable())
        worker_.join();
}

void Recorder::run()
{
    const QDir folder(folder_);
    qint64 number = 0;
    bool failed = false;
    for (;;) {
        std::optional<Frame> frame;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty() || !accepting_; });
            if (queue_.empty())
                break;
            frame.emplace(std::move(queue_.front()));
            queue_.pop_front();
        }
        const QString path = folder.filePath(recordedFileName(++number));
        QString failure = write_(frame->image, path, frame->description);
        QString reason;
        if (failure.isEmpty()) {
            ++written_;
            failure = appendRecord(frame->record);
            if (failure.isEmpty())
                continue;
            reason = QStringLiteral("cannot write \"%1\": %2").arg(recordsPath_, failure);
        } else {
            reason = QStringLiteral("cannot write \"%1\": %2").arg(path, failure);
            dropped_ += 1;
        }
        // Reported by whoever reads lastError(), once, with the counts.
        const std::lock_guard lock(mutex_);
        lastError_ = reason;
        accepting_ = false;
        dropped_ += qint64(queue_.size());
        queue_.clear();
        failed = true;
        break;
    }
    std::fclose(records_);
    records_ = nullptr;
    bool byItself = false;
    {
        const std::lock_guard lock(mutex_);
        byItself = failed || !stopRequested_;
    }
    active_ = false;
    // Ended before the signals are posted, so that a slot of theirs finds the recording ended.
    // The recorder outlives this: its destruction joins the worker.
    {
        const std::lock_guard lock(mutex_);
        workerEnded_ = true;
    }
    ended_.notify_all();
    if (byItself)
        QMetaObject::invokeMethod(this, &Recorder::finished, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &Recorder::ended, Qt::QueuedConnection);
}

QString Recorder::appendRecord(const QByteArray& line)
{
    const bool ok = std::fwrite(line.constData(), 1, std::size_t(line.size()), records_)
        == std::size_t(line.size());
    if (ok) {
        recordsSize_ += line.size();
        return {};
    }
    const QString reason = qt_error_string(errno);
    // A part of the line that reached the file goes again.
    regularfile::truncateOpenFile(records_, recordsSize_);
    return reason;
}
