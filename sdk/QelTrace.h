#pragma once

#include <string>
#include <string_view>

#include <QString>

/// The SDK's call trace. When the environment variable QEL_TRACE names a file, every member call
/// that the application makes on a component appends one line to it, flushed at once:
///   QelVideo1.OpenVideo()            a method
///   QelVideo1.SetChannel(2)          a method with arguments
///   QelVideo1.GetErrorCode() -> 0    a method's out argument
///   QelImage1.PageCount = 2          a put
///   QelImage1.ImageWidth -> 640      a get
///   QelVideo1.GetOffset() refused    a refused call
/// The services in effect (platform/Services.h) may take the lines instead of the file: their
/// onTrace hook is the trace's sink (tests record the calls).
namespace qeltrace {

bool enabled();
void write(std::string_view line);

std::string text(qint32 v);
std::string text(double v); ///< shortest round-trip form of a double
std::string text(float v); ///< shortest round-trip form of a float
std::string text(const QString& s); ///< double quotes, \ and " escaped, control characters as \xNN

} // namespace qeltrace
