#pragma once

#include <QString>
#include <QStringList>

class IniFile;

// Keeps the credentials of network channels out of every line the live board writes or returns:
// its refusals, its grab problems and the texts GStreamer gives for a failure.
namespace liveredact {

// What stands in for a removed credential.
inline constexpr char kMask[] = "***";

// text with each non-empty secret removed wherever it appears (as written and percent-encoded,
// as a URL carries it), and the user-information part of every URL in it ("rtsp://u:p@host" ->
// "rtsp://***@host").
QString redact(QString text, const QStringList& secrets);

// Every Password value in the file, whatever its section: a refusal of any key may quote one.
QStringList secretsOf(const IniFile& ini);

} // namespace liveredact
