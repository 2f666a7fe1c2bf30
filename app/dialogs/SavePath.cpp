#include "SavePath.h"

QString composeSavePath(const QString& folder, const QString& name, const QString& defaultExtension,
                        QChar separator)
{
    QString path = folder;
    if (!path.endsWith(separator))
        path += separator;
    path += name;
    if (!path.contains(u'.'))
        path += u'.' + defaultExtension;
    return path;
}
