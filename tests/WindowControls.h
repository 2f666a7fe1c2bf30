#pragma once

#include <QString>
#include <QWidget>

// A control of a window, found by the objectName the window gives it, as a user's script or Qt's
// own tests find it. A missing control, or one of another class, ends the test program with its
// name instead of a crash further on.
template<class T> T* control(const QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no control %s of the expected class", qPrintable(window.objectName()), name);
    return found;
}
