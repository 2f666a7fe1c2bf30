#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace {

QString& titleStore()
{
    static QString title;
    return title;
}

MsgBoxHandler& handlerStore()
{
    static MsgBoxHandler handler;
    return handler;
}

QWidget* ownerWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

void MsgBox(const QString& text, MsgIcon icon, const QString& title)
{
    const MsgBoxRequest request {text, icon, title.isEmpty() ? applicationTitle() : title};
    // A copy, so that a handler that replaces itself is not destroyed while it runs.
    const MsgBoxHandler handler = handlerStore();
    if (handler) {
        handler(request);
        return;
    }
    QMessageBox box(icon == MsgIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    request.title, request.text, QMessageBox::Ok, ownerWindow());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

void setApplicationTitle(const QString& title)
{
    titleStore() = title;
}

QString applicationTitle()
{
    if (!titleStore().isEmpty())
        return titleStore();
    return QApplication::applicationDisplayName();
}

void setMsgBoxHandler(MsgBoxHandler handler)
{
    handlerStore() = std::move(handler);
}
