#include "SimLogging.h"

// Warnings and information on, debug off, unless QT_LOGGING_RULES says otherwise.
Q_LOGGING_CATEGORY(lcSdkSim, "qel.sdk.sim", QtInfoMsg)
