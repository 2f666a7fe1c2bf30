/*
 * Saves the grabbed image as a bitmap under a path picked in the dialog.
 */
#include <exception>

#include "app/dialogs/frmFileSave.h"
#include "frmMain.h"
#include "platform/Services.h"
#include "sdk/QelFileAccess.h"
#include "sdk/QelImage.h"

void frmMain::cmdSaveImage_Click()
{
    // Covers the dialog as well as the save, so a standard exception from either ends in the same
    // message.
    try {
        frmFileSave& dialog = fileSaveDialog();
        dialog.strDefaultExtension(QStringLiteral("bmp"));
        dialog.strPattern(QStringLiteral("*.bmp"));
        dialog.Show(this);
        const QString path = dialog.strFilePath();
        // Empty means nothing is saved and no message appears.
        if (!path.isEmpty()) {
            QelFileAccess1->FileName(path);
            QelFileAccess1->SaveImage(*QelImage1);
        }
    } catch (const std::exception&) {
        services_.messageBox(QStringLiteral("Preservation went wrong."), MsgIcon::Exclamation,
                             QStringLiteral("Preservation failure"));
    }
    Q_EMIT saveHandled();
}
