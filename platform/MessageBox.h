#pragma once

#include <functional>

#include <QString>

class QWidget;

enum class MsgIcon { None, Exclamation };

struct MsgBoxRequest
{
    QString text;
    MsgIcon icon = MsgIcon::None;
    // Already resolved: the application's title when the caller gave none.
    QString title;
};

// Shows a modal message box with an OK button and waits until the user closes it. An empty title
// stands for the application's title. Goes through the services in effect (platform/Services.h),
// whose onMessageBox hook answers the box instead (tests answer and record the boxes).
void MsgBox(const QString& text, MsgIcon icon = MsgIcon::None, const QString& title = QString());

// The title that message boxes without one of their own carry.
QString applicationTitle();

using MsgBoxHandler = std::function<void(const MsgBoxRequest&)>;
