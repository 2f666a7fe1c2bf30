#pragma once

#include <QFileInfo>
#include <QString>
#include <QUrl>

#include "FuzzSupport.h"
#include "sdk/board/IniFile.h"
#include "sdk/gst/LiveChannelConfig.h"
#include "sdk/gst/LiveRedact.h"

namespace fuzz {

// Reads the [Channel<N>] sections of channels 0 .. channels - 1 as the live board reads them
// before it starts any source, and checks what each read promises: a refusal is one line about
// the file and quotes no password of it; an accepted channel names a usable pattern rate, a video
// device, an existing file or a URL of an allowed scheme without user information.
inline void checkLiveChannels(const IniFile& ini, int channels)
{
    const QStringList secrets = liveredact::secretsOf(ini);
    auto checkQuotesNoSecret = [&](const QString& line) {
        for (const QString& secret : secrets) {
            if (line.contains(secret))
                finding("a refusal quotes a password of the file", line);
        }
    };
    QString firstProblem;
    for (int c = 0; c < channels; ++c) {
        LiveChannelConfig config;
        QString error;
        const bool ok = config.read(ini, c, error);
        if (ok != error.isEmpty())
            finding("channel read's result and error text disagree", error);
        if (!ok) {
            checkRefusalLine(error, ini.fileName());
            checkQuotesNoSecret(error);
            if (firstProblem.isEmpty())
                firstProblem = error;
            continue;
        }
        switch (config.kind) {
        case LiveChannelConfig::Kind::Pattern: {
            const double rate = double(config.frameRateNum) / double(config.frameRateDen);
            if (config.frameRateNum <= 0 || config.frameRateDen <= 0
                || rate < LiveChannelConfig::kMinFrameRate * 0.99
                || rate > LiveChannelConfig::kMaxFrameRate * 1.01)
                finding("accepted pattern rate out of range",
                        QStringLiteral("%1/%2").arg(config.frameRateNum).arg(config.frameRateDen));
            break;
        }
        case LiveChannelConfig::Kind::V4l2:
            if (!config.device.startsWith(QLatin1String("/dev/video")))
                finding("accepted camera is not a video device node", config.device);
            break;
        case LiveChannelConfig::Kind::Network: {
            const QUrl url(config.url);
            if (!LiveChannelConfig::schemeNames().contains(url.scheme())
                || !url.userInfo().isEmpty())
                finding("accepted network URL of another scheme or with user information",
                        liveredact::redact(config.url, secrets));
            break;
        }
        case LiveChannelConfig::Kind::File: {
            const QFileInfo info(config.file);
            if (!info.isAbsolute() || !info.isFile())
                finding("accepted clip is not an existing file by absolute path", config.file);
            break;
        }
        }
    }
    // Only a file whose channels all read is checked for keys that no read asked for.
    if (!firstProblem.isEmpty())
        return;
    QString unknown;
    if (ini.checkNoUnknownKeys(unknown) != unknown.isEmpty())
        finding("unknown-key check's result and error text disagree", unknown);
    if (!unknown.isEmpty())
        checkRefusalLine(unknown, ini.fileName());
}

} // namespace fuzz
