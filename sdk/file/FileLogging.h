#pragma once

#include <QLoggingCategory>

// qel.sdk.file: the image file writer and the file-access component (the reason of a refused
// save).
Q_DECLARE_LOGGING_CATEGORY(lcSdkFile)
