/*
 * Finds the cameras a configuration could name and turns each into a configuration line with a
 * remark behind it. The search fills one listing: GenICam cameras come first, through the backend
 * module, then the V4L2 nodes found under the dev/ and sys/ folders of a root. Notes gathered on
 * the way travel in the same listing. The text form is a separate step that reads nothing but the
 * listing, so a caller can also use the structured result directly.
 */
#include "CameraList.h"

#include <algorithm>
#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "AravisCamera.h"
#include "sdk/backends/BackendModules.h"

namespace {

// A file that cannot be opened and a blank first line both give an empty string, and the callers
// treat the two alike. At most 256 bytes are read; trimmed() drops the line end.
QString readLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readLine(256)).trimmed();
}

// Appends to out without clearing it, so cameras found earlier stay in front. The files are looked
// up under root, but the configuration lines name /dev whatever root is.
void listV4l2(const QString& root, std::vector<FoundCamera>& out)
{
    // At most three digits, so toInt() below cannot overflow. Names that the looser video* filter
    // lets through, such as video-x, drop out here.
    static const QRegularExpression node(QStringLiteral("^video([0-9]{1,3})$"));
    const QDir dev(QDir(root).filePath(QStringLiteral("dev")));
    // Keyed by number so that video2 is listed before video10, which sorting by name would turn
    // round.
    std::map<int, QString> nodes; // number -> node name
    // Device nodes are neither plain files nor folders, so Qt lists them only with QDir::System;
    // QDir::Files takes in the plain files of a test tree.
    for (const QString& name : dev.entryList({QStringLiteral("video*")},
                                             QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = node.match(name);
        if (m.hasMatch())
            nodes.emplace(m.captured(1).toInt(), name);
    }

    // The by-id link of each node: it stays the same when the camera moves to another port.
    std::map<QString, QString> links; // node name -> link name
    const QDir byId(dev.filePath(QStringLiteral("v4l/by-id")));
    QStringList linkNames = byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    // When several links lead to one node the first in this order wins below, so repeated searches
    // give the same line.
    linkNames.sort();
    for (const QString& link : linkNames) {
        const QFileInfo info(byId.filePath(link));
        if (!info.isSymLink())
            continue;
        // Only the last part of the target counts: a link to ../../video0 gives video0, the name
        // the node map holds.
        const QString target = QFileInfo(info.symLinkTarget()).fileName();
        if (node.match(target).hasMatch() && !links.count(target))
            links.emplace(target, link);
    }

    const QDir sys(QDir(root).filePath(QStringLiteral("sys/class/video4linux")));
    for (const auto& [number, name] : nodes) {
        // A camera's second node (index 1) carries metadata, not pictures.
        const QString index = readLine(sys.filePath(name + QStringLiteral("/index")));
        // A node whose index cannot be read is kept; only a known index other than 0 rules it out.
        if (!index.isEmpty() && index != QLatin1String("0"))
            continue;
        FoundCamera camera;
        camera.kind = FoundCamera::Kind::V4l2;
        const auto link = links.find(name);
        camera.configLine = link != links.end()
            ? QStringLiteral("Device = /dev/v4l/by-id/%1").arg(link->second)
            : QStringLiteral("Device = /dev/%1").arg(name);
        const QString card = readLine(sys.filePath(name + QStringLiteral("/name")));
        // One arg() call fills both places, so a percent sign in a card name is not taken for a
        // place marker.
        camera.description = QStringLiteral("%1 (/dev/%2)")
                                 .arg(card.isEmpty() ? QStringLiteral("V4L2 device") : card, name);
        out.push_back(camera);
    }
}

} // namespace

CameraListing listCameras()
{
    return listCameras(CameraSearch());
}

CameraListing listCameras(const CameraSearch& search)
{
    CameraListing listing;
    const bool genicam = search.gigEVision || search.usb3Vision || search.fakeInterface;
#ifdef QEL_HAVE_ARAVIS
    if (genicam) {
        AravisInterfaces interfaces;
        interfaces.gigEVision = search.gigEVision;
        interfaces.usb3Vision = search.usb3Vision;
        interfaces.fake = search.fakeInterface;
        for (const AravisDeviceInfo& device :
             backendmodules::genicamDevices(interfaces, listing.notes)) {
            FoundCamera camera;
            camera.kind = FoundCamera::Kind::Genicam;
            camera.configLine = QStringLiteral("Camera = %1").arg(device.id);
            QStringList parts;
            // Empty parts are left out, so a device with only a model M and a serial 12 reads "M
            // serial 12", without stray blanks.
            for (const QString& part : {device.vendor, device.model})
                if (!part.isEmpty())
                    parts << part;
            if (!device.serial.isEmpty())
                parts << QStringLiteral("serial %1").arg(device.serial);
            QString where = device.protocol;
            if (!device.address.isEmpty())
                where += QLatin1Char(' ') + device.address;
            camera.description
                = QStringLiteral("%1 (%2)").arg(parts.join(QLatin1Char(' ')), where.trimmed());
            camera.pixelFormat = device.pixelFormat;
            camera.inUse = device.inUse;
            // Without a reported pixel format the camera keeps the initial value of its format
            // field, instead of being called unsupported.
            if (!device.pixelFormat.isEmpty())
                camera.format = device.formatSupported ? FoundCamera::Format::Supported
                                                       : FoundCamera::Format::NotSupported;
            listing.cameras.push_back(camera);
        }
    }
#else
    if (genicam)
        listing.notes << QStringLiteral("GenICam cameras are not searched: this build has no "
                                        "GenICam support");
#endif
    if (search.v4l2)
        listV4l2(search.root, listing.cameras);
    return listing;
}

QStringList cameraListText(const CameraListing& listing)
{
    QStringList lines;
    for (const FoundCamera& camera : listing.cameras) {
        const bool genicam = camera.kind == FoundCamera::Kind::Genicam;
        const QString source = genicam ? QStringLiteral("Source = genicam")
                                       : QStringLiteral("Source = live, Kind = v4l2");
        QString format;
        if (genicam) {
            switch (camera.format) {
            case FoundCamera::Format::Supported:
                format = QStringLiteral("; pixel format %1 (supported)").arg(camera.pixelFormat);
                break;
            case FoundCamera::Format::NotSupported:
                format
                    = QStringLiteral("; pixel format %1 (not supported)").arg(camera.pixelFormat);
                break;
            case FoundCamera::Format::NotRead:
                // For a camera in use the missing format goes unmentioned, as the "in use" added
                // below stands in its place.
                if (!camera.inUse)
                    format = QStringLiteral("; pixel format not read");
                break;
            }
            if (camera.inUse)
                format += QStringLiteral("; in use");
        }
        lines << QStringLiteral("%1    ; %2%3; %4")
                     .arg(camera.configLine, camera.description, format, source);
    }
    // Tests the cameras, not the lines, and the notes still follow, so an empty result can be read
    // together with them.
    if (listing.cameras.empty())
        lines << QStringLiteral("; no camera found");
    for (const QString& note : listing.notes)
        lines << QStringLiteral("; ") + note;
    return lines;
}
