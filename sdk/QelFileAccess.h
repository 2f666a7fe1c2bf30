#pragma once

#include <functional>

#include <QList>
#include <QPair>

#include "QelComponent.h"

class QelImage;

/// The image file writer.
class QelFileAccess : public QelComponent
{
public:
    using QelComponent::QelComponent;

    /// Full path of the file to write.
    void FileName(const QString& path)
    {
        tracedPut("FileName", path, [&] { doFileName(path); });
    }
    /// Writes the image to FileName; a failed write makes the call fail (QelRefused).
    void SaveImage(QelImage& image);

    /// Untraced, for the operator's tools: the SaveImage calls made so far and whether the
    /// latest one failed (was refused).
    struct SaveRecord
    {
        qint64 calls = 0;
        bool lastFailed = false;
    };
    const SaveRecord& saveRecord() const { return saveRecord_; }

    /// How an image was taken, as text fields in order: name and value.
    using Description = QList<QPair<QString, QString>>;
    /// Untraced: where every later SaveImage takes the description that it writes into a file
    /// whose format holds text fields. Without a source, or with an empty one, files carry none.
    void setDescriptionSource(std::function<Description()> source)
    {
        descriptionSource_ = std::move(source);
    }

protected:
    /// The description for the save in progress: the source's answer, or none without a source.
    /// A source that throws gives none, with a warning.
    Description description() const;

    virtual void doFileName(const QString& path) = 0;
    virtual void doSaveImage(QelImage& image) = 0;

private:
    std::function<Description()> descriptionSource_;
    SaveRecord saveRecord_;
};
