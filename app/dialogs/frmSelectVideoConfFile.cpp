#include "frmSelectVideoConfFile.h"

#include <optional>

#include "frmSelectVideoConfFileWindow.h"
#include "platform/DriveMap.h"
#include "platform/Services.h"

void frmSelectVideoConfFile::Show(QWidget* owner)
{
    // Building and filling the lists asks for the drives many times; one reading serves them
    // all. It ends before the window shows, so that each showing reads the drives anew and the
    // drive list reads them again whenever it opens.
    std::optional<drivemap::DriveScan> scan(std::in_place);
    frmSelectVideoConfFileWindow window(services_, owner);
    window.Form_Load();
    if (!firstShowingFile_.isEmpty()) {
        window.openAtFile(firstShowingFile_);
        firstShowingFile_.clear();
    }
    scan.reset();
    services_.showModal(window);
    if (window.result() == QDialog::Accepted)
        strVideoConfFilePath_ = window.confirmedPath();
}
