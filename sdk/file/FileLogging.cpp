#include "FileLogging.h"

// Warnings and information on, debug off, unless QT_LOGGING_RULES says otherwise.
Q_LOGGING_CATEGORY(lcSdkFile, "qel.sdk.file", QtInfoMsg)
