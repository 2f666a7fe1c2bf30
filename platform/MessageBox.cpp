/*
 * Forwards message boxes and title lookups to the services in effect.
 */
#include "MessageBox.h"

#include "Services.h"

void MsgBox(const QString& text, MsgIcon icon, const QString& title)
{
    Services::current().messageBox(text, icon, title);
}

QString applicationTitle()
{
    return Services::current().title();
}
