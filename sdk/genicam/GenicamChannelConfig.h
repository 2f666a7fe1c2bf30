#pragma once

#include <vector>

#include <QString>

class IniFile;

/// What one channel of the GenICam board captures, read from its [Channel<N>] section.
struct GenicamChannelConfig
{
    QString camera; ///< as written: a camera's name or address, or fake:<serial>
    QString pixelFormat; ///< empty: the first mono format the camera offers
    QString triggerSource; ///< empty: the camera's first input line
    /// The line on which the camera sends its exposure signal to the next channel; empty: none.
    QString syncOutputLine;
    /// The line from which the camera takes every frame, in every trigger mode: the exposure
    /// signal of the channel before it. Empty: the trigger modes drive the camera.
    QString syncInputLine;
    /// A Feature.<name> = <value> key: set on the camera at open, in file order.
    struct FeatureKey
    {
        QString key; ///< as written, "Feature.GainRaw"
        QString name; ///< the feature's name, "GainRaw"
        QString value;
    };
    std::vector<FeatureKey> features;

    static constexpr QLatin1String kFeaturePrefix {"Feature."};

    static constexpr int kMaxCameraLength = 256;
    /// The library's simulated camera asserts a serial of 16 characters or more.
    static constexpr int kMaxFakeSerialLength = 15;

    static QString sectionName(int channel);

    /// Reads and checks the channel's section. On failure returns false and sets error to one
    /// line naming the file, the line, the key and what is wrong.
    bool read(const IniFile& ini, int channel, QString& error);

    /// Whether camera names one of the library's in-process simulated cameras ("fake:<serial>");
    /// serial receives the text after the prefix.
    bool isFake(QString* serial = nullptr) const;

    /// Reads the [Channel<N>] sections of a board with channels channels: each must be there,
    /// none may be for a channel the board lacks, no two may name the same camera, and a
    /// channel that follows a line follows the channel before it, which sends on a line.
    static bool readAll(const IniFile& ini, int channels, std::vector<GenicamChannelConfig>& out,
                        QString& error);
};
