#include "ModalDialog.h"

#include <QDialog>

namespace {

ModalHandler& handlerStore()
{
    static ModalHandler handler;
    return handler;
}

} // namespace

int showModal(QDialog& dialog)
{
    const ModalHandler handler = handlerStore();
    if (handler)
        return handler(dialog);
    return dialog.exec();
}

void setModalHandler(ModalHandler handler)
{
    handlerStore() = std::move(handler);
}
