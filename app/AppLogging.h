#pragma once

#include <QLoggingCategory>

// qel.app: the application, its dialogs and its operator tools.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
