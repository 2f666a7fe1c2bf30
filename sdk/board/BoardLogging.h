#pragma once

#include <QLoggingCategory>

// qel.sdk.board: the device and its configuration (every problem OpenVideo reports).
Q_DECLARE_LOGGING_CATEGORY(lcSdkBoard)
