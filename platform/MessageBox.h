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
// stands for the application's title.
void MsgBox(const QString& text, MsgIcon icon = MsgIcon::None, const QString& title = QString());

// The title that message boxes without one of their own carry.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// Replaces the message box by a handler (tests answer and record the boxes); an empty handler
// restores the real box.
using MsgBoxHandler = std::function<void(const MsgBoxRequest&)>;
void setMsgBoxHandler(MsgBoxHandler handler);
