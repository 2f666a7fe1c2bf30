#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "sdk/board/BoardBackend.h"
#include "sdk/board/BoardConfig.h"
#include "sdk/board/IniFile.h"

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

// Opens backend with the configuration text, written to the file name in dir, as the board
// component does: [Board] and [Faults] read, the backend's own sections checked, no key left
// unread, and only then its sources started. On failure error says why.
inline bool openBackend(BoardBackend& backend, const QTemporaryDir& dir, const QString& name,
                        const QByteArray& text, QString& error)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) {
        error = QStringLiteral("cannot write ") + path;
        return false;
    }
    f.close();
    IniFile ini;
    if (!ini.load(path)) {
        error = ini.error();
        return false;
    }
    BoardConfig config;
    return config.read(ini, error) && backend.check(config, ini, error)
        && ini.checkNoUnknownKeys(error) && backend.start(ini, error);
}
