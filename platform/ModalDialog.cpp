/*
 * Hands the dialog to the services in effect and returns their result.
 */
#include "ModalDialog.h"

#include "Services.h"

int showModal(QDialog& dialog)
{
    return Services::current().showModal(dialog);
}
