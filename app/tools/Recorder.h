#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <QObject>
#include <QString>

#include "CaptureDescription.h"
#include "sdk/ImageData.h"

// Records the free run: every frame offered becomes a numbered PNG ("000001.png", ...) with the
// description of how it was taken, in a folder of its own made in the snapshot folder at the
// start ("rec-20261222-101512", "rec-20261222-101512-2" when that exists). Beside them
// "frames.csv", made with the folder, holds a header line and then one line per written PNG, in
// the PNGs' order, with the frame's capture facts (frameRecordLine); the worker appends it, in
// one write, only once the PNG is whole, so a line never names a frame that is not on disk and a
// crash leaves whole lines. The files are written on a worker thread; the frames wait for it in
// a queue of a few frames, so offer() never waits: a frame that finds the queue full is dropped
// and counted, and has no line.
//
// A recording ends when stop() is called and the queue is written, when it has taken the limit of
// frames and written them, or when a write fails (a full disk, a folder taken away): it then keeps
// the reason in lastError() and drops what was still queued. A PNG whose line cannot be appended
// stays, counted as written, and the recording ends so, with the file's reason. The recorder logs
// nothing itself: its user reports a failed start or an end once. Whenever the worker has ended it
// emits ended() on the recorder's own thread, and finished() as well when it ended by itself.
// Destroying a recorder stops it and waits for the worker.
//
// Every member is called from one thread, the recorder's; the counters may be read at any time.
class Recorder : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kDefaultLimit = 1000;
    static constexpr int kDefaultQueueFrames = 8;

    // Recordings go into snapshotFolder (made when missing), where an empty one stands for
    // defaultSnapshotFolder() (SavePath.h); limit >= 1 frames each (a smaller one counts as 1).
    explicit Recorder(QString snapshotFolder, qint64 limit = kDefaultLimit,
                      int queueFrames = kDefaultQueueFrames, QObject* parent = nullptr);
    // How the worker writes one frame: imagefile::writeImageFile with WriteMode::CreateNew unless
    // replaced (a test holds the worker with it). Set before start().
    using WriteFrame = std::function<QString(const ImageData& image, const QString& path,
                                             const QList<QPair<QString, QString>>& fields)>;
    void setWriteFrame(WriteFrame write);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Makes the recording's folder and its frames.csv and starts taking frames; false with the
    // reason when either cannot be made (nothing is left then) or a recording is running. The
    // counters start again at 0.
    bool start(QString& reason);
    // Queues a copy of the image's pages with the facts, or drops it when the queue is full.
    // Does nothing while no recording takes frames.
    void offer(const ImageData& image, const CaptureFacts& facts);
    // Takes no more frames and returns at once; the worker writes what is queued and then emits
    // ended().
    void stop();
    // Takes no more frames and waits for the worker at most until deadline; true when it has
    // ended (or none ran). Past the deadline the frames still queued are dropped (and counted),
    // so that the worker ends after the file it is writing.
    bool stopWithin(std::chrono::steady_clock::time_point deadline);

    // From start() until the recording has ended (and its files are written).
    bool active() const { return active_.load(); }
    // stop() (or stopWithin) was called and the worker is still writing the queue.
    bool stopping() const;
    // Files written and frames dropped by the latest recording. Every frame offered while it
    // took frames is one or the other once it has ended.
    qint64 written() const { return written_.load(); }
    qint64 dropped() const { return dropped_.load(); }
    qint64 limit() const { return limit_; }
    const QString& snapshotFolder() const { return snapshotFolder_; }
    // The latest recording's folder; empty before the first start.
    QString folder() const { return folder_; }
    // Why the latest recording ended early; empty when it did not.
    QString lastError() const;

Q_SIGNALS:
    // The recording ended by itself: the limit reached, or a write failed.
    void finished();
    // The worker has ended, by itself or after a stop: the counters are final.
    void ended();

private:
    struct Frame
    {
        ImageData image;
        QList<QPair<QString, QString>> description;
        QByteArray record; // the frame's line of frames.csv
    };

    void run();
    void join();
    // Appends a line to frames.csv; the reason when it failed, after which the file ends with
    // its last whole line again.
    QString appendRecord(const QByteArray& line);

    const QString snapshotFolder_;
    const qint64 limit_;
    const std::size_t queueFrames_;
    QString folder_;
    QString recordsPath_;
    std::FILE* records_ = nullptr; // frames.csv, the worker's while it runs
    qint64 recordsSize_ = 0;
    WriteFrame write_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Frame> queue_; // guarded by mutex_
    bool accepting_ = false; // guarded by mutex_
    bool stopRequested_ = false; // guarded by mutex_
    bool workerEnded_ = true; // guarded by mutex_
    std::condition_variable ended_;
    QString lastError_; // guarded by mutex_
    qint64 accepted_ = 0; // the recorder's thread only

    std::atomic<bool> active_ {false};
    std::atomic<qint64> written_ {0};
    std::atomic<qint64> dropped_ {0};
    std::thread worker_;
};

// The recording folder's name for a start time: "rec-20261222-101512", "-2", "-3" after it for
// n = 2, 3, ...
QString recordingFolderName(const QDateTime& start, int n);
// The file name of the n-th frame of a recording (from 1): "000001.png".
QString recordedFileName(qint64 n);
// The name of a recording's file of frame records, beside its PNGs.
inline constexpr const char* kFrameRecordsName = "frames.csv";
