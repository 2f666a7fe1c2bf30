/*
 * Binds the factory interface to the SDK's concrete classes, which are named only inside this
 * anonymous-namespace class, so callers see just the abstract types. Each call makes a new object.
 */
#include "QelFactory.h"

#include "QelImage.h"
#include "QelSteadyCounter.h"
#include "sdk/board/QelVideoBoard.h"
#include "sdk/display/QelDisplayView.h"
#include "sdk/file/QelImageFileWriter.h"

namespace {

class DefaultFactory : public QelFactory
{
public:
    std::unique_ptr<QelVideo> createVideo(const QString& name) override
    {
        return std::make_unique<QelVideoBoard>(name);
    }
    std::unique_ptr<QelImage> createImage(const QString& name) override
    {
        return std::make_unique<QelImage>(name);
    }
    std::unique_ptr<QelPerformanceCounter> createPerformanceCounter(const QString& name) override
    {
        return std::make_unique<QelSteadyCounter>(name);
    }
    QelDisplayEx* createDisplay(const QString& name, QWidget* parent) override
    {
        // A raw pointer, because Qt deletes the view together with its parent; a unique_ptr held
        // beside that ownership could delete it twice.
        return new QelDisplayView(name, parent);
    }
    std::unique_ptr<QelFileAccess> createFileAccess(const QString& name) override
    {
        return std::make_unique<QelImageFileWriter>(name);
    }
};

} // namespace

std::unique_ptr<QelFactory> makeDefaultFactory()
{
    return std::make_unique<DefaultFactory>();
}
