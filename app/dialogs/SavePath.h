#pragma once

#include <QChar>
#include <QString>

// The save dialog's file path: the folder, one separator (none added when the folder ends with
// one) and the name as typed; "." and the default extension follow when the whole path holds no
// "." at all, folder included.
QString composeSavePath(const QString& folder, const QString& name, const QString& defaultExtension,
                        QChar separator);
