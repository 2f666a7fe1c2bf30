#pragma once

#include <QLoggingCategory>

// qel.sdk.sim: the simulated board.
Q_DECLARE_LOGGING_CATEGORY(lcSdkSim)
