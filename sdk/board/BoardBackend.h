#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "TriggerMode.h"
#include "sdk/CaptureRecord.h"

class CameraFeatures;
class IniFile;
struct BoardConfig;

/// What a grab asks of a backend: the pair's first channel and the settings in force.
struct GrabSettings
{
    int firstChannel = 0; ///< channels firstChannel and firstChannel + 1
    TriggerMode triggerMode = TriggerMode::Normal;
    int exposureUs = 5000;
    int offset = 0; ///< -128..127
    quint64 grabNumber = 1; ///< counted from the latest successful OpenVideo, test grab = 1
};

/// The source of a board's frames, selected by the configuration file's Source key through the
/// backend registry (BoardBackendFactory.h). The board component (QelVideoBoard) keeps the error
/// code, the settings, the fault injection and the binarization; a backend only delivers 8-bit
/// gray frames of the configured page size.
class BoardBackend
{
public:
    virtual ~BoardBackend() = default;

    /// Reads and checks the backend's own sections of ini without touching any source: no
    /// device, camera, network or pipeline is opened, so that a refused file changes nothing.
    /// board holds the [Board] and [Faults] keys, already read and checked (the page size,
    /// board.channelCount() channels). Every key the backend reads is marked in ini, so that
    /// the unknown-key check can follow. Keeps what it read for start(). On failure returns false
    /// and sets error to one line naming the file, the line, the key and what is wrong.
    virtual bool check(const BoardConfig& board, const IniFile& ini, QString& error) = 0;
    /// Starts the sources that the latest successful check() read; ini is the same file, for the
    /// lines of the messages. On failure releases what it started, returns false and sets error
    /// to one line.
    virtual bool start(const IniFile& ini, QString& error) = 0;
    /// check(), then start().
    bool open(const BoardConfig& board, const IniFile& ini, QString& error)
    {
        return check(board, ini, error) && start(ini, error);
    }
    /// Stops and releases every source; safe to call when not open.
    virtual void close() = 0;

    /// Fills every pixel of two 8-bit gray pages (stride = width) with the next frames of channels
    /// s.firstChannel and s.firstChannel + 1, waiting for them as a real board does (blocking the
    /// calling thread, no event loop). Returns 0 or a non-zero error code.
    virtual qint32 grab(const GrabSettings& s, std::uint8_t* page0, std::uint8_t* page1) = 0;

    /// Whether a failing grab always fails before it writes to either page, so that the pages
    /// given may be the image's own without a failed grab changing them.
    virtual bool failsBeforeWriting() const { return false; }

    /// How the latest successful grab's pages were taken (sdk/CaptureRecord.h); a backend that
    /// keeps no record leaves both pages unknown. Valid until the next grab or close.
    virtual GrabCapture lastCapture() const { return {}; }

    /// How grabs pair the frames of two free-running channels; PairingRule::Nearest unless told.
    /// A backend whose channels are taken together by construction ignores it.
    virtual void setPairingRule(PairingRule rule) { (void)rule; }

    /// The own settings of the camera of a channel while the backend is open; nullptr for a
    /// source that has none (a file, a test pattern) or a channel it lacks.
    virtual std::shared_ptr<CameraFeatures> features(int channel)
    {
        (void)channel;
        return nullptr;
    }
};
