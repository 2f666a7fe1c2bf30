#pragma once

#include <QtGlobal>

/// The error codes of the SDK's capture device, as GetErrorCode reports them. A configuration
/// file may inject other codes (its Faults section).
namespace BoardError {

constexpr qint32 NoError = 0;
/// The operation needs an open device.
constexpr qint32 NotOpen = 1;
/// A setting out of range or not offered by this board type; the setting in force is kept.
constexpr qint32 InvalidValue = 2;
/// OpenVideo: the configuration file is missing, unreadable or invalid, or its frame source could
/// not be started. The reason is written to the error output.
constexpr qint32 ConfigurationError = 3;
/// Grab: the channel pair does not exist on the configured boards.
constexpr qint32 NoSuchChannel = 4;
/// Grab: the image has fewer pages than the simultaneous count.
constexpr qint32 TooFewPages = 5;
/// Grab: the image is not shaped for the device's page size and image type (AllocImage missing).
constexpr qint32 ImageNotAllocated = 6;
/// Grab in external trigger mode: no trigger came within the trigger timeout.
constexpr qint32 TriggerTimeout = 7;
/// Grab: the frame source failed to deliver a frame.
constexpr qint32 SourceError = 8;
/// Default code of a grab failure injected by the configuration file.
constexpr qint32 InjectedFault = 9;

} // namespace BoardError
