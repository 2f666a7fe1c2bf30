#include "frmSelectVideoConfFile.h"

#include "frmSelectVideoConfFileWindow.h"
#include "platform/ModalDialog.h"

void frmSelectVideoConfFile::Show(QWidget* owner)
{
    frmSelectVideoConfFileWindow window(owner);
    window.Form_Load();
    showModal(window);
    if (window.result() == QDialog::Accepted)
        strVideoConfFilePath_ = window.confirmedPath();
}
