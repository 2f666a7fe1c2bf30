#pragma once

#include <QString>
#include <QStringList>

class IniFile;

// What one channel of the live board captures, read from its [Channel<N>] section.
struct LiveChannelConfig
{
    enum class Kind { Pattern, V4l2, File };

    Kind kind = Kind::Pattern;
    int pattern = 0; // the test source's pattern code
    int patternMinWidth = 1; // the pattern is drawn at least this wide, then scaled to the page
    int frameRateNum = 30; // pattern frames per second, as a fraction
    int frameRateDen = 1;
    QString device; // the device node, links resolved
    QString file; // absolute path
    bool loop = true;

    static constexpr double kMinFrameRate = 0.1;
    static constexpr double kMaxFrameRate = 240;

    static QString sectionName(int channel);
    static QStringList kindNames();
    static QStringList patternNames();

    // Reads and checks the channel's section. On failure returns false and sets error to one line
    // naming the file, the line, the key and what is wrong.
    bool read(const IniFile& ini, int channel, QString& error);

    // The key that names what this channel captures, for messages about starting it.
    QString sourceKey() const;

    // Why path is not a video capture device node or a link to one, or an empty string; on
    // success resolved receives the device node.
    static QString videoDeviceProblem(const QString& path, QString& resolved);
};
