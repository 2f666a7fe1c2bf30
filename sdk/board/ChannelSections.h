#pragma once

#include <QString>

#include "IniFile.h"

// The [Channel<N>] sections of a configuration file, one per channel, as the live and GenICam
// backends read them.
namespace channelsections {

// Whether the file has a section of that name, matched without regard to case.
bool present(const IniFile& ini, const QString& section);

// The first entry of a [Channel<N>] section that a board of `channels` channels does not read (N
// written with leading zeros, or beyond the board's channels), or nullptr; what receives why.
const IniFile::Entry* stray(const IniFile& ini, int channels, QString& what);

} // namespace channelsections
