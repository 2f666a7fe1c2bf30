#pragma once

#include <memory>

#include <QString>
#include <QStringList>

class BoardBackend;

/// The frame sources that the configuration file's Source key can name; the first is the default.
QStringList boardSourceNames();

/// What a build needs to offer source, for the message that it does not: "live-video" or
/// "GenICam".
QString boardSourceSupport(const QString& source);

/// A new backend for source (compared without regard to case), or nullptr for an unknown source.
std::unique_ptr<BoardBackend> makeBoardBackend(const QString& source);
