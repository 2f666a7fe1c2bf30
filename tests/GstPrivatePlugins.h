#pragma once

#include <iterator>

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

// Gives GStreamer a plugin folder and registry of the test's own, so that a test program sees the
// same few plugins on every machine, whatever else is installed. Call before GStreamer is first
// initialised in the process; dir must outlive the process's use of GStreamer.
//
// Besides making element choice (decodebin's) the same everywhere, this keeps the process under
// GLib's 2048 quarks: past them GLib replaces its first quark table and never frees it, and the
// leak checker reports those 16384 bytes, allocated while GLib loads. A desktop's full registry
// (libav, ugly, bad) holds more than 2048 names.
namespace gstprivateplugins {

// The plugin files the tests use, by name without "libgst" and the suffix: capsfilter, filesrc
// and typefind; typefinders; decodebin; appsink; videotestsrc; videoconvert and videoscale (one
// plugin since 1.22, two before); JPEG; AVI.
inline const char* const kPlugins[] = {
    "coreelements",      "typefindfunctions", "playback",   "app",  "videotestsrc",
    "videoconvertscale", "videoconvert",      "videoscale", "jpeg", "avi",
};

// The decoders and demuxers of the clips the build makes for the video-file samples: Matroska
// with VP8, Ogg with Theora (AVI with JPEG is in kPlugins).
inline const char* const kClipPlugins[] = {"matroska", "vpx", "ogg", "theora"};

// What a desktop has that plays streams a file names: the demuxers of playlists and manifests
// (bad and good sets), the SDP receiver, the HTTP source.
inline const char* const kStreamingPlugins[]
    = {"hls", "dash", "smoothstreaming", "adaptivedemux2", "sdpelem", "soup"};

// The receivers of network channels and what a loopback server of the tests sends with: RTSP
// (client and the RTP session manager), RTP payloaders and depayloaders, UDP, HTTP, multipart.
inline const char* const kNetworkPlugins[]
    = {"rtsp", "rtpmanager", "rtp", "udp", "soup", "multipart"};

// Links the plugins found in systemDir into dir/plugins and points GStreamer there and at
// dir/registry.bin. False with the reason when no plugin of the list could be linked. With
// clipPlugins, the clips' decoders come too; with streamingPlugins, those of kStreamingPlugins;
// with networkPlugins, those of kNetworkPlugins.
inline bool use(const QString& systemDir, const QString& dir, QString& why,
                bool clipPlugins = false, bool streamingPlugins = false,
                bool networkPlugins = false)
{
    const QDir root(dir);
    if (!root.mkpath(QStringLiteral("plugins"))) {
        why = QStringLiteral("cannot make %1").arg(root.filePath(QStringLiteral("plugins")));
        return false;
    }
    const QDir plugins(root.filePath(QStringLiteral("plugins")));
    int linked = 0;
    QList<const char*> names(std::begin(kPlugins), std::end(kPlugins));
    if (clipPlugins)
        names.append(QList<const char*>(std::begin(kClipPlugins), std::end(kClipPlugins)));
    if (streamingPlugins)
        names.append(
            QList<const char*>(std::begin(kStreamingPlugins), std::end(kStreamingPlugins)));
    if (networkPlugins)
        names.append(QList<const char*>(std::begin(kNetworkPlugins), std::end(kNetworkPlugins)));
    for (const char* name : names) {
        const QString file = QStringLiteral("libgst%1.so").arg(QLatin1String(name));
        const QString target = QDir(systemDir).filePath(file);
        if (!QFile::exists(target))
            continue;
        if (!QFile::exists(plugins.filePath(file))
            && !QFile::link(target, plugins.filePath(file))) {
            why = QStringLiteral("cannot link %1 into %2").arg(target, plugins.path());
            return false;
        }
        ++linked;
    }
    if (linked == 0) {
        why = QStringLiteral("no GStreamer plugin of the tests is in '%1'").arg(systemDir);
        return false;
    }
    // The versioned names take precedence over the plain ones a user may have set.
    qputenv("GST_PLUGIN_SYSTEM_PATH_1_0", QFile::encodeName(plugins.path()));
    qputenv("GST_PLUGIN_PATH_1_0", QByteArray());
    qputenv("GST_REGISTRY_1_0", QFile::encodeName(root.filePath(QStringLiteral("registry.bin"))));
    qputenv("GST_REGISTRY_UPDATE", "yes");
    qunsetenv("GST_PLUGIN_LOADING_WHITELIST");
    return true;
}

} // namespace gstprivateplugins
