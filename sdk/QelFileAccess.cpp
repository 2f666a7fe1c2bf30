/*
 * Keeps the save record around each traced save and fetches the description that goes with an
 * image.
 */
#include "QelFileAccess.h"

#include <exception>

#include "QelImage.h"
#include "platform/Logging.h"
#include "sdk/file/FileLogging.h"

void QelFileAccess::SaveImage(QelImage& image)
{
    ++saveRecord_.calls;
    // Set before the call and cleared only once it has returned, so an exception of any type
    // leaves the save marked as failed.
    saveRecord_.lastFailed = true;
    tracedMethod("SaveImage", image.instanceName().toStdString(), [&] { doSaveImage(image); });
    saveRecord_.lastFailed = false;
}

QelFileAccess::Description QelFileAccess::description() const
{
    if (!descriptionSource_)
        return {};
    // The image matters more than its description: the save goes on without one.
    try {
        return descriptionSource_();
    } catch (const std::exception& e) {
        qCWarning(lcSdkFile).noquote() << qellog::oneLine(
            QStringLiteral("the image's description could not be made: %1; saved without it")
                .arg(QString::fromUtf8(e.what())));
    }
    return {};
}
