/*
 * Turns a configuration file into a running capture device and serves its settings and grabs.
 * OpenVideo builds a backend from the file, has it check its own sections, starts it, and only
 * then copies the file's settings into the members. From then on a non-null backend_ is what
 * "open" means. Setters only validate and store; the stored values take effect at the next grab,
 * which checks the image against them, lets the backend deliver 8-bit frames and converts these
 * into the image's pages. Results go to error_, while a refused call throws before it changes
 * anything.
 */
#include "QelVideoBoard.h"

#include <limits>
#include <optional>

#include "BoardBackend.h"
#include "BoardBackendFactory.h"
#include "BoardCapabilities.h"
#include "BoardError.h"
#include "IniFile.h"
#include "platform/Logging.h"
#include "sdk/CameraFeatures.h"
#include "sdk/QelImage.h"
#include "sdk/board/BoardLogging.h"
#include "sdk/imaging/Binarize.h"

QelVideoBoard::QelVideoBoard(QString name) : QelVideoBoard(std::move(name), boardBackends()) { }

QelVideoBoard::QelVideoBoard(QString name, const BackendRegistry& backends)
    : QelVideo(std::move(name)), backends_(backends)
{ }

QelVideoBoard::~QelVideoBoard()
{
    // Uses the private close and not doCloseVideo, which may throw QelRefused; an exception
    // leaving a destructor ends the program.
    close();
}

std::size_t QelVideoBoard::scratchBytes() const
{
    const std::size_t page = std::size_t(config_.pageWidth) * std::size_t(config_.pageHeight);
    // One byte per pixel for each page held, whatever the image type, because backends deliver
    // 8-bit frames.
    return (gray0_ ? page : 0) + (gray1_ ? page : 0);
}

void QelVideoBoard::doConfFile(const QString& path)
{
    refuseIfListed("ConfFile");
    // Only remembers the path. An open device keeps running on its old settings until OpenVideo
    // reads the new file.
    confFile_ = path;
    error_ = BoardError::NoError;
}

void QelVideoBoard::doOpenVideo()
{
    // Tested before close, so the Refuse list of the session still open applies: a refused
    // OpenVideo leaves that session running.
    refuseIfListed("OpenVideo");
    close();

    IniFile ini;
    if (!ini.load(confFile_)) {
        report(ini.error());
        error_ = BoardError::ConfigurationError;
        return;
    }
    BoardConfig config;
    QString problem;
    std::unique_ptr<BoardBackend> backend;
    if (config.read(ini, problem)) {
        const BackendRegistry::Source* source = backends_.find(config.source);
        if (source && source->factory)
            backend = source->factory();
        if (!backend)
            problem = ini.message(QStringLiteral("Board"), QStringLiteral("Source"),
                                  QStringLiteral("source '%1' is not available: this build has "
                                                 "no %2 support")
                                      .arg(config.source, source ? source->support : QString()));
    }
    // The whole file is read and checked before any source is touched: a refused file opens
    // nothing and changes no camera setting. Unknown keys are known once the backend has read
    // its own.
    if (backend && backend->check(config, ini, problem))
        ini.checkNoUnknownKeys(problem);
    // An empty problem is the only sign that all steps passed, and backend is non-null from here
    // on. Every step that can fail must therefore leave its text in problem.
    if (!problem.isEmpty()) {
        report(problem);
        error_ = BoardError::ConfigurationError;
        return;
    }
    // Simulated only after the file has passed its checks, so a faulty file reports its own
    // problem first, and before start, so no source is touched.
    if (config.openError != 0) {
        report(
            ini.message(QStringLiteral("Faults"), QStringLiteral("OpenError"),
                        QStringLiteral("simulated open failure, code %1").arg(config.openError)));
        error_ = config.openError;
        return;
    }
    if (!backend->start(ini, problem)) {
        // The backend is still local here, so close() of this class would not reach it; it must be
        // closed before it goes out of scope.
        backend->close();
        report(problem);
        error_ = BoardError::ConfigurationError;
        return;
    }

    // The members change only now that the start has succeeded. After a failed open config_ may
    // still hold the previous session's values, so code that uses them has to depend on backend_
    // being set.
    config_ = config;
    backend_ = std::move(backend);
    channel_ = 0;
    triggerMode_ = 0;
    imageType_ = 0;
    threshold_ = config_.threshold;
    exposureUs_ = config_.exposureUs;
    offset_ = config_.offset;
    simultaneousCount_ = config_.simultaneousCount;
    grabs_ = 0;
    simultaneousCountReported_ = false;
    error_ = BoardError::NoError;
}

void QelVideoBoard::doCloseVideo()
{
    refuseIfListed("CloseVideo");
    if (!requireOpen())
        return;
    close();
    error_ = BoardError::NoError;
}

void QelVideoBoard::doAllocImage(QelImage& image)
{
    refuseIfListed("AllocImage");
    if (!requireOpen())
        return;
    image.data().shape(config_.pageWidth, config_.pageHeight, QelImageType(imageType_));
    error_ = BoardError::NoError;
}

qint32 QelVideoBoard::doGetErrorCode()
{
    refuseIfListed("GetErrorCode");
    // Reads the code without resetting it, so repeated calls give the same answer, also while the
    // device is closed.
    return error_;
}

qint32 QelVideoBoard::doGetBoardCount()
{
    return getIfOpen("GetBoardCount", config_.boardCount);
}

qint32 QelVideoBoard::doGetBoardType()
{
    return getIfOpen("GetBoardType", config_.boardType);
}

void QelVideoBoard::doSetChannel(qint32 c)
{
    refuseIfListed("SetChannel");
    // Whether the pair exists on the boards is the grab's to report.
    setIfValid(c >= 0 && c < std::numeric_limits<qint32>::max(), channel_, c);
}

qint32 QelVideoBoard::doGetOffset()
{
    return getIfOpen("GetOffset", offset_);
}

void QelVideoBoard::doSetOffset(qint32 offset)
{
    refuseIfListed("SetOffset");
    setIfValid(offset >= -128 && offset <= 127, offset_, offset);
}

qint32 QelVideoBoard::doGetExposureTime()
{
    return getIfOpen("GetExposureTime", exposureUs_);
}

void QelVideoBoard::doSetExposureTime(qint32 us)
{
    refuseIfListed("SetExposureTime");
    setIfValid(us > 0 && us <= BoardConfig::kMaxExposureUs, exposureUs_, us);
}

void QelVideoBoard::doSetImageType(qint32 type)
{
    refuseIfListed("SetImageType");
    const std::optional<QelImageType> t = imageTypeFromCode(type);
    // The capability test also runs while the device is closed, on whatever config_ holds, but
    // setIfValid then discards its result and sets NotOpen.
    setIfValid(t && boardCapabilities(config_.boardType).accepts(*t), imageType_, type);
}

qint32 QelVideoBoard::doGetBinLevel()
{
    return getIfOpen("GetBinLevel", threshold_);
}

void QelVideoBoard::doSetBinLevel(qint32 level)
{
    refuseIfListed("SetBinLevel");
    setIfValid(level >= 0 && level <= 255, threshold_, level);
}

void QelVideoBoard::doSetSimultaneousCount(qint32 n)
{
    refuseIfListed("SetSimultaneousCount");
    if (!requireOpen())
        return;
    // The configured fault comes before the range check, so even n = 5 gets the fault's code
    // instead of InvalidValue, and the stored count stays.
    if (config_.simultaneousCountError != 0) {
        reportSimultaneousCountFault();
        error_ = config_.simultaneousCountError;
        return;
    }
    setIfValid(n >= 1 && n <= 2, simultaneousCount_, n);
}

qint32 QelVideoBoard::doGetSimultaneousCount()
{
    const qint32 count
        = getIfOpen("GetSimultaneousCount", simultaneousCount_, config_.simultaneousCountError);
    // getIfOpen does not tell whether it found the device open, so backend_ is tested again: a
    // closed device gives NotOpen and writes no fault line.
    if (backend_ && config_.simultaneousCountError != 0)
        reportSimultaneousCountFault();
    return count;
}

void QelVideoBoard::reportSimultaneousCountFault()
{
    // Both calls report the fault's code; the reason is one, so it is written once a session.
    if (simultaneousCountReported_)
        return;
    simultaneousCountReported_ = true;
    report(QStringLiteral("simultaneous count failed: [Faults] SimultaneousCountError = %1")
               .arg(config_.simultaneousCountError));
}

void QelVideoBoard::doSetTriggerMode(qint32 mode)
{
    refuseIfListed("SetTriggerMode");
    const std::optional<TriggerMode> m = triggerModeFromCode(mode);
    setIfValid(m && boardCapabilities(config_.boardType).accepts(*m), triggerMode_, mode);
}

void QelVideoBoard::doGrab(QelImage& image)
{
    refuseIfListed("Grab");
    if (!requireOpen()) {
        report(QStringLiteral("grab failed: the device is not open (code %1)")
                   .arg(BoardError::NotOpen));
        return;
    }
    // Counted before the attempt, so failed grabs use up a number too, and the fault rules and
    // messages below refer to this grab.
    ++grabs_;
    // Emptied first, so that each failure path leaves no capture data of an earlier grab.
    capture_ = {};
    error_ = grabInto(image);
}

qint32 QelVideoBoard::grabFailure(qint32 code, const QString& why) const
{
    report(QStringLiteral("grab %1 failed: %2 (code %3)").arg(grabs_).arg(why).arg(code));
    return code;
}

qint32 QelVideoBoard::grabInto(QelImage& image)
{
    // With GrabFailFrom = 3, grabs 1 and 2 go on and every grab from 3 fails; 0 turns the rule
    // off. It is tested before GrabFailEvery, so its code wins when both apply.
    if (config_.grabFailFrom > 0 && grabs_ >= quint64(config_.grabFailFrom))
        return grabFailure(config_.grabFailFromCode,
                           QStringLiteral("[Faults] GrabFailFrom = %1").arg(config_.grabFailFrom));
    // With GrabFailEvery = 3, grabs 3, 6 and 9 fail. The test for > 0 also keeps the remainder
    // from dividing by zero.
    if (config_.grabFailEvery > 0 && grabs_ % quint64(config_.grabFailEvery) == 0)
        return grabFailure(
            config_.grabFailEveryCode,
            QStringLiteral("[Faults] GrabFailEvery = %1").arg(config_.grabFailEvery));

    ImageData& data = image.data();
    if (data.pageCount() < simultaneousCount_)
        return grabFailure(BoardError::TooFewPages,
                           QStringLiteral("the image has %1 page(s), the grab fills %2")
                               .arg(data.pageCount())
                               .arg(simultaneousCount_));
    // A SetImageType after AllocImage also ends here, until AllocImage has shaped the image again.
    if (data.width() != config_.pageWidth || data.height() != config_.pageHeight
        || data.type() != QelImageType(imageType_))
        return grabFailure(BoardError::ImageNotAllocated,
                           QStringLiteral("the image is %1 x %2 of type %3, the device gives "
                                          "%4 x %5 of type %6 (AllocImage shapes it)")
                               .arg(data.width())
                               .arg(data.height())
                               .arg(int(data.type()))
                               .arg(config_.pageWidth)
                               .arg(config_.pageHeight)
                               .arg(imageType_));
    // With 4 channels and a count of 2, channel 2 passes (2 + 2 = 4) and channel 3 fails (5 > 4),
    // reported as channel 4. The sum is 64-bit because SetChannel accepts values close to the
    // largest int.
    if (qint64(channel_) + simultaneousCount_ > config_.channelCount())
        return grabFailure(BoardError::NoSuchChannel,
                           QStringLiteral("no channel %1 on the boards, which have %2 channel(s)")
                               .arg(qint64(channel_) + simultaneousCount_ - 1)
                               .arg(config_.channelCount()));

    // The threshold is not passed on: it is applied below, when the frames are converted.
    GrabSettings s;
    s.firstChannel = channel_;
    s.triggerMode = TriggerMode(triggerMode_);
    s.exposureUs = exposureUs_;
    s.offset = offset_;
    s.grabNumber = grabs_;
    // The backend fills scratch pages, so that a failed grab leaves the image as it was, unless
    // it fails only before writing: then the 8-bit pages take the frames and convert in place,
    // which spares a copy of every pixel.
    const bool inPlace = backend_->failsBeforeWriting() && !data.isPacked();
    const bool twoPages = simultaneousCount_ > 1;
    std::uint8_t* const frame0 = inPlace ? data.page(0) : scratch(gray0_);
    // A one-channel grab still hands over a real second buffer. It is a scratch page, as the image
    // may have only one page.
    std::uint8_t* const frame1 = inPlace && twoPages ? data.page(1) : scratch(gray1_);
    if (inPlace)
        gray0_.reset();
    // After a one-channel grab's setup frame1 points into gray1_, so the page may be released only
    // when the image's second page takes the frame.
    if (inPlace && twoPages)
        gray1_.reset();
    // The backend's code is passed on unchanged, and capture_ stays empty.
    if (const qint32 code = backend_->grab(s, frame0, frame1); code != BoardError::NoError)
        return code;
    capture_ = backend_->lastCapture();
    if (!twoPages)
        capture_.pages[1] = {};
    // For an in-place grab source and destination are the same page, so convertPage has to cope
    // with that.
    binarize::convertPage(data.type(), frame0, data.width(), data.height(), threshold_,
                          data.page(0));
    if (twoPages)
        binarize::convertPage(data.type(), frame1, data.width(), data.height(), threshold_,
                              data.page(1));
    data.touch();
    return BoardError::NoError;
}

// The page is kept from grab to grab and its size is never compared again. This holds because
// close() drops it before another session can change the page size.
std::uint8_t* QelVideoBoard::scratch(std::unique_ptr<std::uint8_t[]>& page)
{
    if (!page) {
        // Written whole by the backend before it is read.
        page = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(config_.pageWidth)
                                                              * std::size_t(config_.pageHeight));
    }
    return page.get();
}

// Has to come first in a member, before any state or error code changes. A closed device refuses
// nothing.
void QelVideoBoard::refuseIfListed(const char* member) const
{
    if (backend_ && config_.refuse.contains(QLatin1String(member)))
        throw QelRefused(std::string(member) + " refused by the configuration file");
}

bool QelVideoBoard::requireOpen()
{
    if (backend_)
        return true;
    error_ = BoardError::NotOpen;
    return false;
}

qint32 QelVideoBoard::getIfOpen(const char* member, qint32 value, qint32 code)
{
    refuseIfListed(member);
    if (!requireOpen())
        return 0;
    error_ = code;
    return value;
}

// A closed device takes precedence over a bad value: the code is then NotOpen, not InvalidValue.
// In both cases the setting keeps its old value.
void QelVideoBoard::setIfValid(bool valid, int& setting, qint32 value)
{
    if (!requireOpen())
        return;
    if (!valid) {
        error_ = BoardError::InvalidValue;
        return;
    }
    setting = value;
    error_ = BoardError::NoError;
}

// Leaves error_ alone, so asking for features does not disturb the code of the last operation.
std::shared_ptr<CameraFeatures> QelVideoBoard::features(qint32 channel)
{
    if (!backend_)
        return noCameraFeatures(QStringLiteral("the device is not open"));
    if (channel < 0 || channel >= config_.channelCount())
        return noCameraFeatures(QStringLiteral("the board has no channel %1").arg(channel));
    if (std::shared_ptr<CameraFeatures> own = backend_->features(channel))
        return own;
    return noCameraFeatures(QStringLiteral("this source has no settings of its own"));
}

// May be called when already closed and does not touch error_; callers set the code. confFile_
// stays, so OpenVideo can open the same file again.
void QelVideoBoard::close()
{
    if (backend_)
        backend_->close();
    backend_.reset();
    capture_ = {};
    // Scratch pages only while a grab needs them.
    gray0_.reset();
    gray1_.reset();
}

void QelVideoBoard::report(const QString& line) const
{
    // Without noquote Qt would put the text in quotes and escape characters in it.
    qCWarning(lcSdkBoard).noquote() << qellog::oneLine(line);
}
