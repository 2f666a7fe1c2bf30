#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BoardConfig.h"
#include "sdk/QelVideo.h"

class BackendRegistry;
class BoardBackend;

/// The SDK's capture device: a board described by a configuration file (docs/configuration.md),
/// whose frames come from the backend that the file's Source key selects.
///
/// Error codes are those of BoardError.h; every operation but GetErrorCode sets the code anew.
/// OpenVideo always starts afresh: it first closes a device left open, then reads and checks the
/// whole file, the backend's sections and the unknown keys included, before the backend starts
/// any source; on any problem it reports one line as a warning of the category qel.sdk.board
/// (sdk/board/BoardLogging.h) and leaves the device closed.
/// A successful OpenVideo restores the file's initial settings, channel 0, trigger mode 0, image
/// type 0, and starts the grab count at 0 (the first grab is grab 1). Members named by the
/// file's Refuse key fail as calls (QelRefused) while the device is open with that file; a
/// refused call changes nothing, the error code included.
class QelVideoBoard : public QelVideo
{
public:
    explicit QelVideoBoard(QString name);
    /// A board whose Source key picks its backend from backends instead of the build's registry;
    /// backends must outlive the board. The Source key's choices stay those of the build.
    QelVideoBoard(QString name, const BackendRegistry& backends);
    ~QelVideoBoard() override;

    /// Untraced: the bytes of the scratch pages held now, for the frames of a grab that cannot
    /// go straight into the image.
    std::size_t scratchBytes() const;

    std::shared_ptr<CameraFeatures> features(qint32 channel) override;
    qint32 featureChannels() const override { return backend_ ? config_.channelCount() : 0; }
    GrabCapture lastCapture() const override { return capture_; }

protected:
    void doConfFile(const QString& path) override;
    void doOpenVideo() override;
    void doCloseVideo() override;
    void doAllocImage(QelImage& image) override;
    qint32 doGetErrorCode() override;
    qint32 doGetBoardCount() override;
    qint32 doGetBoardType() override;
    void doSetChannel(qint32 c) override;
    qint32 doGetOffset() override;
    void doSetOffset(qint32 offset) override;
    qint32 doGetExposureTime() override;
    void doSetExposureTime(qint32 us) override;
    void doSetImageType(qint32 type) override;
    qint32 doGetBinLevel() override;
    void doSetBinLevel(qint32 level) override;
    void doSetSimultaneousCount(qint32 n) override;
    qint32 doGetSimultaneousCount() override;
    void doSetTriggerMode(qint32 mode) override;
    void doGrab(QelImage& image) override;

private:
    void refuseIfListed(const char* member) const;
    // Sets NotOpen and returns false when the device is closed.
    bool requireOpen();
    // A getter's course: value and code while open, 0 and NotOpen while closed.
    qint32 getIfOpen(const char* member, qint32 value, qint32 code = 0);
    void setIfValid(bool valid, int& setting, qint32 value);
    void close();
    void report(const QString& line) const;
    // Reports why grab number grabs_ failed, with its code; gives the code.
    qint32 grabFailure(qint32 code, const QString& why) const;
    void reportSimultaneousCountFault();
    qint32 grabInto(QelImage& image);
    // The scratch page, made when missing.
    std::uint8_t* scratch(std::unique_ptr<std::uint8_t[]>& page);

    const BackendRegistry& backends_;
    QString confFile_;
    qint32 error_ = 0;

    std::unique_ptr<BoardBackend> backend_; // set while the device is open
    BoardConfig config_;
    int channel_ = 0;
    int triggerMode_ = 0; // codes as accepted: a TriggerMode, a QelImageType
    int imageType_ = 0;
    int threshold_ = 0;
    int exposureUs_ = 0;
    int offset_ = 0;
    int simultaneousCount_ = 1;
    quint64 grabs_ = 0;
    bool simultaneousCountReported_ = false;
    GrabCapture capture_; // of the latest grab, while it succeeded
    // Scratch pages for the frames, only while the image type or the backend needs them: a
    // packed type, a backend that may fail after writing, a one-channel grab's second page.
    std::unique_ptr<std::uint8_t[]> gray0_;
    std::unique_ptr<std::uint8_t[]> gray1_;
};
