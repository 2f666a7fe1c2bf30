#pragma once

#include <QString>
#include <QStringList>

class IniFile;

// What one channel of the live board captures, read from its [Channel<N>] section.
struct LiveChannelConfig
{
    enum class Kind { Pattern, V4l2, File, Network };
    // How a network channel's stream arrives, by the scheme of its Url.
    enum class Scheme { Rtsp, Rtsps, Srt, Udp, Http, Https };
    enum class Transport { Auto, Tcp, Udp }; // of an RTSP stream

    Kind kind = Kind::Pattern;
    int pattern = 0; // the test source's pattern code
    int patternMinWidth = 1; // the pattern is drawn at least this wide, then scaled to the page
    int frameRateNum = 30; // pattern frames per second, as a fraction
    int frameRateDen = 1;
    QString device; // the device node, links resolved
    QString file; // absolute path
    bool loop = true;
    Scheme scheme = Scheme::Rtsp;
    QString url; // as given, checked: no user information, a scheme of the list
    QString host; // of the url; empty for a udp or srt stream received on every address
    int port = 0; // of the url; 0 for the scheme's default
    QString user;
    QString password;
    int latencyMs = kDefaultLatencyMs; // jitter buffer of an RTSP or SRT stream
    Transport transport = Transport::Auto;

    static constexpr double kMinFrameRate = 0.1;
    static constexpr double kMaxFrameRate = 240;
    static constexpr int kDefaultLatencyMs = 200;
    static constexpr int kMaxLatencyMs = 5000;
    // What the SRT library accepts as a passphrase.
    static constexpr int kMinSrtPassphrase = 10;
    static constexpr int kMaxSrtPassphrase = 79;

    static QString sectionName(int channel);
    static QStringList kindNames();
    static QStringList patternNames();
    static QStringList schemeNames();

    // The credentials a reason line about this channel must never show.
    QStringList secrets() const;

    // Reads and checks the channel's section. On failure returns false and sets error to one line
    // naming the file, the line, the key and what is wrong.
    bool read(const IniFile& ini, int channel, QString& error);

    // The key that names what this channel captures, for messages about starting it.
    QString sourceKey() const;

    // Why path is not a video capture device node or a link to one, or an empty string; on
    // success resolved receives the device node.
    static QString videoDeviceProblem(const QString& path, QString& resolved);

private:
    bool readChannel(const IniFile& ini, int channel, QString& error);
    bool readNetwork(const IniFile& ini, const QString& section, QString& error);
};
