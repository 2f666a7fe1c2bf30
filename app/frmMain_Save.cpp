#include <exception>

#include "MessageBox.h"
#include "QelFileAccess.h"
#include "QelImage.h"
#include "frmFileSave.h"
#include "frmMain.h"

void frmMain::cmdSaveImage_Click()
{
    try {
        frmFileSave& dialog = fileSaveDialog();
        dialog.strDefaultExtension(QStringLiteral("bmp"));
        dialog.strPattern(QStringLiteral("*.bmp"));
        dialog.Show(this);
        const QString path = dialog.strFilePath();
        if (path.isEmpty())
            return;
        QelFileAccess1->FileName(path);
        QelFileAccess1->SaveImage(*QelImage1);
    } catch (const std::exception&) {
        MsgBox(QStringLiteral("Preservation went wrong."), MsgIcon::Exclamation,
               QStringLiteral("Preservation failure"));
    }
}
