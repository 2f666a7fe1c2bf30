#include "QelFileAccess.h"

#include "QelImage.h"

void QelFileAccess::SaveImage(QelImage& image)
{
    tracedMethod("SaveImage", image.instanceName().toStdString(), [&] { doSaveImage(image); });
}
