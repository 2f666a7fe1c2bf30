#pragma once

#include <QLoggingCategory>

// qel.sdk: the components and their factory.
Q_DECLARE_LOGGING_CATEGORY(lcSdk)
// qel.sdk.trace: the call trace (a QEL_TRACE file that cannot be used).
Q_DECLARE_LOGGING_CATEGORY(lcSdkTrace)
