#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A simulated board's configuration file, by default small and with frames ready at once.
struct TestBoard
{
    int type = 2;
    int count = 1;
    int width = 64;
    int height = 48;
    QByteArray framePeriodMs = "0";
    QByteArray boardKeys; // more [Board] lines
    QByteArray sections; // further sections, headings included

    QByteArray text() const
    {
        return "[Board]\nSource = simulated\nType = " + QByteArray::number(type) + "\nCount = "
            + QByteArray::number(count) + "\nPageWidth = " + QByteArray::number(width)
            + "\nPageHeight = " + QByteArray::number(height) + "\nFramePeriodMs = " + framePeriodMs
            + "\n" + boardKeys + "\n" + sections;
    }
};

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(text);
    return path;
}
