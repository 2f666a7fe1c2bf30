#pragma once

#include <memory>

#include <QString>

class QWidget;
class QelVideo;
class QelImage;
class QelPerformanceCounter;
class QelDisplayEx;
class QelFileAccess;

/// Makes every component instance the application owns, each under the name it is given.
/// The default factory makes the SDK's own components; tests give the application another.
class QelFactory
{
public:
    virtual ~QelFactory() = default;

    virtual std::unique_ptr<QelVideo> createVideo(const QString& name) = 0;
    virtual std::unique_ptr<QelImage> createImage(const QString& name) = 0;
    virtual std::unique_ptr<QelPerformanceCounter> createPerformanceCounter(const QString& name)
        = 0;
    /// The view is owned by parent.
    virtual QelDisplayEx* createDisplay(const QString& name, QWidget* parent) = 0;
    virtual std::unique_ptr<QelFileAccess> createFileAccess(const QString& name) = 0;
};

/// The SDK's components: the board that the configuration file selects (the simulated board by
/// default), the image buffer, a steady-clock stopwatch, the painted view and the file writer.
std::unique_ptr<QelFactory> makeDefaultFactory();
