#include "SdkLogging.h"

// Warnings and information on, debug off, unless QT_LOGGING_RULES says otherwise.
Q_LOGGING_CATEGORY(lcSdk, "qel.sdk", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSdkTrace, "qel.sdk.trace", QtInfoMsg)
