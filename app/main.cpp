#include <QApplication>

#include "MessageBox.h"
#include "QelFactory.h"
#include "frmMain.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QELSample"));
    setApplicationTitle(QStringLiteral("QELSample"));

    const std::unique_ptr<QelFactory> factory = makeDefaultFactory();
    frmMain window(*factory);
    window.Form_Load();
    return QApplication::exec();
}
