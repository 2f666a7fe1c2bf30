#include "frmSelectVideoConfFile.h"

#include "frmSelectVideoConfFileWindow.h"
#include "platform/Services.h"

void frmSelectVideoConfFile::Show(QWidget* owner)
{
    frmSelectVideoConfFileWindow window(services_, owner);
    window.Form_Load();
    if (!firstShowingFile_.isEmpty()) {
        window.openAtFile(firstShowingFile_);
        firstShowingFile_.clear();
    }
    services_.showModal(window);
    if (window.result() == QDialog::Accepted)
        strVideoConfFilePath_ = window.confirmedPath();
}
