#pragma once

#include <QString>

#include "CallRefused.h"

// A folder that cannot be listed or a drive that cannot be opened, with the platform's error
// number (errno) and its description.
class FileSystemError : public CallRefused
{
public:
    FileSystemError(int number, const QString& description);
    int number() const { return number_; }
    const QString& description() const { return description_; }

private:
    int number_;
    QString description_;
};
