#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/Logging.h"
#include "platform/ProcessSignals.h"
#include "platform/Services.h"
#include "sdk/QelImage.h"
#include "sdk/QelTrace.h"
#include "sdk/file/FileLogging.h"
#include "sdk/file/QelImageFileWriter.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

namespace {

constexpr int kWidth = 13; // neither whole bytes of 1-bit pixels nor whole 32-bit rows
constexpr int kHeight = 5;

const char* kSaveChild = "--save-over-old-file";
const char* kNoPluginsChild = "--save-without-plugins";

constexpr int kCannotRunAsNobody = 77;

void runAsNobody()
{
    const uid_t nobody = 65534;
    if (::geteuid() == 0
        && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        ::_exit(kCannotRunAsNobody);
}

QByteArray oldContent()
{
    return QByteArray(300, 'o');
}

// Every page different, so that a page written twice or out of order shows.
void fillPages(ImageData& d)
{
    for (int p = 0; p < d.pageCount(); ++p) {
        std::uint8_t* page = d.page(p);
        std::memset(page, 0, d.pageBytes());
        for (int y = 0; y < d.height(); ++y) {
            for (int x = 0; x < d.width(); ++x) {
                if (d.isPacked()) {
                    if ((x + 2 * y + p) % 3 == 0)
                        page[y * d.stride() + x / 8] |= std::uint8_t(0x80 >> (x % 8));
                } else {
                    page[y * d.stride() + x] = std::uint8_t(x * 19 + y * 41 + p * 101);
                }
            }
        }
    }
}

// The gray value that the file should hold at (x, y) of the stacked picture.
int expectedGray(const ImageData& d, int x, int y)
{
    const std::uint8_t* row = d.page(y / d.height()) + (y % d.height()) * d.stride();
    if (d.isPacked())
        return (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    return row[x];
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList treeOf(const QString& dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(dir).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

quint32 le(const QByteArray& b, int at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

// The reason of a refused save; empty when the save went through.
QString refusal(QelImage& image, const QString& path)
{
    QelImageFileWriter writer("QelFileAccess1");
    writer.FileName(path);
    try {
        writer.SaveImage(image);
    } catch (const QelRefused& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Returns whether the save was refused.
bool save(QelImage& image, const QString& path)
{
    return !refusal(image, path).isEmpty();
}

// Whether the file starts with magic, where '.' stands for any byte.
bool startsWith(const QByteArray& bytes, const QByteArray& magic)
{
    if (bytes.size() < magic.size())
        return false;
    for (qsizetype i = 0; i < magic.size(); ++i) {
        if (magic[i] != '.' && bytes[i] != magic[i])
            return false;
    }
    return true;
}

// The first pixel of the picture read back that differs from the stacked pages; empty when none.
QString firstDifference(const QImage& back, const ImageData& d)
{
    const QImage gray = back.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < gray.height(); ++y) {
        for (int x = 0; x < gray.width(); ++x) {
            if (gray.constScanLine(y)[x] != expectedGray(d, x, y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(gray.constScanLine(y)[x])
                    .arg(expectedGray(d, x, y));
        }
    }
    return {};
}

// What a path names, without following a symbolic link.
mode_t typeOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

// Saves a two-page gray image of the size the board grabs, far above the child's file size limit
// or free space, over the old file at path. 0: refused, with the old file as it was and nothing
// beside it.
int childSave(const QString& path)
{
    QelImage image("QelImage1");
    image.data().setPageCount(2);
    fillPages(image.data());
    if (!save(image, path))
        return 1;
    if (readAll(path) != oldContent())
        return 2;
    return treeOf(QFileInfo(path).path()) == QStringList {QFileInfo(path).fileName()} ? 0 : 3;
}

// A description with a value beyond Latin-1 and one with a line break.
QelFileAccess::Description sampleDescription()
{
    return {{"Software", "QELSample 9.9"},
            {"Configuration", QString::fromUtf8("/data/Gr\u00fc\u00dfe/\u65e5\u672c.ini")},
            {"ChannelPair", "CH2-3"},
            {"Note", "two\nlines"},
            {"Time", "2026-12-22T10:15:12.034+01:00"}};
}

// The comments (COM segments) of a JPEG file, up to its image data.
QStringList jpegComments(const QByteArray& b)
{
    QStringList comments;
    qsizetype at = 2; // after SOI
    while (at + 4 <= b.size() && quint8(b[at]) == 0xFF) {
        const quint8 marker = quint8(b[at + 1]);
        const int length = (quint8(b[at + 2]) << 8) | quint8(b[at + 3]);
        if (marker == 0xFE)
            comments << QString::fromUtf8(b.mid(at + 4, length - 2));
        if (marker == 0xDA) // start of scan: no more headers
            break;
        at += 2 + length;
    }
    return comments;
}

// The ImageDescription (tag 270) of the first directory of a little- or big-endian TIFF; empty
// when there is none.
QByteArray tiffDescription(const QByteArray& b)
{
    if (b.size() < 8)
        return {};
    const bool little = b.startsWith("II");
    const auto read = [&](qint64 at, int bytes) {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | quint8(b.at(at + (little ? bytes - 1 - i : i)));
        return v;
    };
    const quint32 ifd = read(4, 4);
    const quint32 count = read(ifd, 2);
    quint32 previous = 0;
    for (quint32 i = 0; i < count; ++i) {
        const qint64 entry = ifd + 2 + 12 * qint64(i);
        const quint32 tag = read(entry, 2);
        if (tag < previous) // the entries must stay sorted
            return "unsorted";
        previous = tag;
        if (tag != 270)
            continue;
        if (read(entry + 2, 2) != 2) // ASCII
            return "not ASCII";
        const quint32 length = read(entry + 4, 4);
        const qint64 at = length <= 4 ? entry + 8 : read(entry + 8, 4);
        const QByteArray value = b.mid(at, length);
        return value.endsWith('\0') ? value.chopped(1) : "not terminated";
    }
    return {};
}

} // namespace

class TestFileWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fresh folder for every test function and data row.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        image_ = std::make_unique<QelImage>("QelImage1");
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("depth");

        const struct
        {
            const char* label;
            QelImageType type;
            int depth;
        } types[] = {{"gray", QelImageType::Gray, 8},
                     {"packed binary", QelImageType::Bin1, 1},
                     {"8-bit binary", QelImageType::Bin8, 8},
                     {"threshold binary", QelImageType::Bin8Threshold, 8}};
        const char* files[] = {"image.bmp", "image.png", "image.tif"};
        for (const auto& t : types) {
            for (const char* file : files) {
                QTest::addRow("%s as %s", t.label, file)
                    << int(t.type) << QString::fromLatin1(file) << 2 << t.depth;
            }
        }
        QTest::newRow("gray, one page") << int(QelImageType::Gray) << "one.png" << 1 << 8;
        QTest::newRow("packed binary, three pages")
            << int(QelImageType::Bin1) << "three.bmp" << 3 << 1;
    }

    // Lossless formats give back every pixel of every page, stacked from page 0 down.
    void roundTrip()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(int, pages);
        QFETCH(int, depth);

        ImageData& d = image_->data();
        d.shape(kWidth, kHeight, QelImageType(type));
        d.setPageCount(pages);
        fillPages(d);
        const QString path = dir_->filePath(name);
        // An older, larger file of that name is replaced.
        writeFile(path, QByteArray(64 * 1024, 'x'));

        QVERIFY(!save(*image_, path));

        QImageReader reader(path);
        const QImage back = reader.read();
        QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(back.size(), QSize(kWidth, kHeight * pages));
        QCOMPARE(back.depth(), depth);
        QVERIFY(back.isGrayscale() || depth == 1);
        const QString difference = firstDifference(back, d);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(treeOf(dir_->path()), QStringList {name});
    }

    void jpeg_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("gray") << int(QelImageType::Gray);
        QTest::newRow("packed binary") << int(QelImageType::Bin1);
        QTest::newRow("8-bit binary") << int(QelImageType::Bin8);
    }

    // JPEG is lossy: only the picture's shape and its gray form can be checked.
    void jpeg()
    {
        QFETCH(int, type);
        image_->data().shape(kWidth, kHeight, QelImageType(type));
        image_->data().setPageCount(2);
        fillPages(image_->data());
        const QString path = dir_->filePath("image.jpg");

        QVERIFY(!save(*image_, path));

        const QImage back(path);
        QCOMPARE(back.size(), QSize(kWidth, 2 * kHeight));
        QVERIFY(back.isGrayscale());
    }

    void formatByExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("magic");

        const QByteArray bmp("BM");
        const QByteArray png("\x89PNG");
        const QByteArray tiff("II*");
        const QByteArray jpeg("\xFF\xD8\xFF");
        QTest::newRow("bmp") << "a.bmp" << bmp;
        QTest::newRow("upper-case BMP") << "a.BMP" << bmp;
        QTest::newRow("upper-case PNG") << "a.PNG" << png;
        QTest::newRow("mixed-case tif") << "a.Tif" << tiff;
        QTest::newRow("tiff") << "a.tiff" << tiff;
        QTest::newRow("jpg") << "a.jpg" << jpeg;
        QTest::newRow("upper-case JPEG") << "a.JPEG" << jpeg;
        QTest::newRow("no extension") << "image" << bmp;
        QTest::newRow("trailing dot") << "image." << bmp;
        QTest::newRow("numbered frame") << "frame.001" << bmp;
        QTest::newRow("extension of no image format") << "shot.raw" << bmp;
        QTest::newRow("extension-like end of the name") << "imagepng" << bmp;
        QTest::newRow("dotted folder, name without extension") << "my.png/image" << bmp;
        QTest::newRow("two extensions, the last counts") << "image.png.jpg" << jpeg;
        QTest::newRow("webp") << "shot.webp" << QByteArray("RIFF....WEBP");
        QTest::newRow("upper-case WEBP") << "shot.WEBP" << QByteArray("RIFF....WEBP");
        QTest::newRow("dib is a BMP") << "shot.dib" << bmp;
        QTest::newRow("portable graymap") << "shot.pgm" << QByteArray("P5");
    }

    void formatByExtension()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, magic);
        image_->data().setPageCount(2);
        const QString path = dir_->filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));

        QVERIFY(!save(*image_, path));

        const QByteArray bytes = readAll(path);
        QVERIFY2(startsWith(bytes, magic), bytes.left(magic.size()).toHex(' ').constData());
    }

    void webpIsLossless_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("gray") << int(QelImageType::Gray);
        QTest::newRow("packed binary") << int(QelImageType::Bin1);
        QTest::newRow("threshold binary") << int(QelImageType::Bin8Threshold);
    }

    // WebP is written lossless: every pixel of every page comes back.
    void webpIsLossless()
    {
        QFETCH(int, type);
        ImageData& d = image_->data();
        d.shape(kWidth, kHeight, QelImageType(type));
        d.setPageCount(2);
        fillPages(d);
        const QString path = dir_->filePath("shot.webp");

        QVERIFY(!save(*image_, path));

        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("webp"));
        const QImage back = reader.read();
        QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(back.size(), QSize(kWidth, 2 * kHeight));
        const QString difference = firstDifference(back, d);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void formatWithoutWriterIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("named");
        QTest::newRow("gif") << "shot.gif"
                             << "GIF";
        QTest::newRow("upper-case GIF") << "SHOT.GIF"
                                        << "GIF";
        QTest::newRow("read, not written") << "shot.mng"
                                           << "MNG";
        QTest::newRow("well-known, neither read nor written") << "shot.psd"
                                                              << "PSD";
    }

    // An image format that cannot be written is named in the refusal, and nothing is written: an
    // older file of that name stays as it was.
    void formatWithoutWriterIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, named);
        if (QImageWriter::supportedImageFormats().contains(named.toLower().toLatin1()))
            QSKIP("this installation has a writer for the format");
        const QString path = dir_->filePath(name);
        const QByteArray old("old picture");
        writeFile(path, old);
        image_->data().setPageCount(2);

        const QString reason = refusal(*image_, path);

        QVERIFY2(reason.contains(QStringLiteral("no writer for %1 images").arg(named)),
                 qPrintable(reason));
        QCOMPARE(readAll(path), old);
        QCOMPARE(treeOf(dir_->path()), QStringList {name});
        // The file is not even created when there was none.
        QVERIFY(QFile::remove(path));
        QVERIFY(save(*image_, path));
        QCOMPARE(treeOf(dir_->path()), QStringList());
    }

    void bmpHeader_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("bits");
        QTest::newRow("gray is 8-bit") << int(QelImageType::Gray) << 8;
        QTest::newRow("8-bit binary is 8-bit") << int(QelImageType::Bin8) << 8;
        QTest::newRow("threshold binary is 8-bit") << int(QelImageType::Bin8Threshold) << 8;
        QTest::newRow("packed binary is 1-bit") << int(QelImageType::Bin1) << 1;
    }

    // The BMP is paletted: gray ramp for 8 bits, black then white for 1 bit.
    void bmpHeader()
    {
        QFETCH(int, type);
        QFETCH(int, bits);
        image_->data().shape(kWidth, kHeight, QelImageType(type));
        image_->data().setPageCount(2);
        const QString path = dir_->filePath("image.bmp");

        QVERIFY(!save(*image_, path));

        const QByteArray b = readAll(path);
        QVERIFY(b.size() > 54);
        QCOMPARE(int(le(b, 28, 2)), bits);
        QCOMPARE(le(b, 30, 4), 0u); // uncompressed
        const int paletteAt = 14 + int(le(b, 14, 4));
        const int colours = 1 << bits;
        QVERIFY(int(le(b, 10, 4)) >= paletteAt + 4 * colours);
        for (int i = 0; i < colours; ++i) {
            const int v = bits == 1 ? i * 255 : i;
            const QByteArray entry = b.mid(paletteAt + 4 * i, 3);
            QCOMPARE(entry, QByteArray(3, char(v)));
        }
    }

    void failedSaveLeavesNothing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("reason");

        QTest::newRow("no FileName") << ""
                                     << ""
                                     << "no FileName given";
        QTest::newRow("folder does not exist") << "missing/image.bmp"
                                               << ""
                                               << "No such file or directory";
        QTest::newRow("folder is a regular file") << "old.bmp/image.bmp"
                                                  << "old.bmp"
                                                  << "Not a directory";
        QTest::newRow("target is a folder") << "folder.png"
                                            << ""
                                            << "is a folder, not a regular file";
        QTest::newRow("name too long") << QString(300, QLatin1Char('n')) + ".bmp"
                                       << ""
                                       << "File name too long";
    }

    // A refused save keeps every file as it was, leaves no temporary file and gives the system's
    // reason.
    void failedSaveLeavesNothing()
    {
        QFETCH(QString, target);
        QFETCH(QString, existing);
        QFETCH(QString, reason);
        const QByteArray old("old content");
        if (!existing.isEmpty())
            writeFile(dir_->filePath(existing), old);
        QVERIFY(QDir(dir_->path()).mkdir("folder.png"));
        const QStringList before = treeOf(dir_->path());
        image_->data().setPageCount(2);

        const QString refused
            = refusal(*image_, target.isEmpty() ? QString() : dir_->filePath(target));

        QVERIFY2(refused.endsWith(": " + reason), qPrintable(refused));
        QCOMPARE(treeOf(dir_->path()), before);
        if (!existing.isEmpty())
            QCOMPARE(readAll(dir_->filePath(existing)), old);
    }

    void notRegularTargetIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "is a FIFO, not a regular file";
        QTest::newRow("FIFO with a reader") << "fifo with reader"
                                            << "is a FIFO, not a regular file";
        QTest::newRow("socket") << "socket"
                                << "is a socket, not a regular file";
        QTest::newRow("device node") << "device"
                                     << "is a character device, not a regular file";
        QTest::newRow("symbolic link to a FIFO") << "link to fifo"
                                                 << "is a FIFO, not a regular file";
        QTest::newRow("symbolic link to nothing")
            << "dangling link"
            << "is a symbolic link to a missing file, not a regular file";
    }

    // A target that is not a regular file is neither opened (a FIFO would wait for a reader) nor
    // replaced: it is what it was afterwards, and nothing else appears beside it.
    void notRegularTargetIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = dir_->filePath("shot.bmp");
        const QByteArray name = QFile::encodeName(path);
        const QString fifo = dir_->filePath("fifo");
        int reader = -1;
        int socket = -1;
        if (kind.startsWith("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
            // With a reader, opening for writing would not even wait.
            if (kind == "fifo with reader")
                reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        } else if (kind == "socket") {
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            QVERIFY(std::size_t(name.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
            QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        } else if (kind == "device") {
            // The null device's numbers; a node of our own, so that a fault harms nothing.
            if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("device nodes cannot be made here");
        } else if (kind == "link to fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            QVERIFY(QFile::link(fifo, path));
        } else if (kind == "dangling link") {
            QVERIFY(QFile::link(dir_->filePath("nothing.bmp"), path));
        }
        const mode_t type = typeOf(path);
        const QStringList before = treeOf(dir_->path());
        image_->data().setPageCount(2);

        const QString refused = refusal(*image_, path);

        QVERIFY2(refused.endsWith(": " + reason), qPrintable(refused));
        QCOMPARE(typeOf(path), type);
        QCOMPARE(treeOf(dir_->path()), before);
        if (kind == "link to fifo")
            QCOMPARE(typeOf(fifo), mode_t(S_IFIFO));
        if (reader >= 0) {
            char byte;
            QCOMPARE(::read(reader, &byte, 1), ssize_t(0)); // nothing was written into it
            ::close(reader);
        }
        if (socket >= 0)
            ::close(socket);
    }

    // A symbolic link to a regular file stays a link; the file it leads to is replaced.
    void symbolicLinkIsFollowed()
    {
        const QString target = dir_->filePath("real.bmp");
        const QString link = dir_->filePath("link.bmp");
        writeFile(target, QByteArray(64 * 1024, 'x'));
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QFile::link(target, link));
        image_->data().setPageCount(2);

        QVERIFY(!save(*image_, link));

        QCOMPARE(typeOf(link), mode_t(S_IFLNK));
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QVERIFY(readAll(target).startsWith("BM"));
        QCOMPARE(QImage(target).size(), QSize(640, 960));
        // The replacement keeps the old file's permissions.
        QCOMPARE(QFile::permissions(target),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser);
        QCOMPARE(treeOf(dir_->path()), (QStringList {"link.bmp", "real.bmp"}));
    }

    void failedSaveInChild_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file size limit reached") << "ulimit"
                                                 << "old.bmp"
                                                 << "File too large";
        QTest::newRow("disk full") << "full disk"
                                   << "old.bmp"
                                   << "No space left on device";
        QTest::newRow("no writer for TIFF") << "no plugins"
                                            << "old.tif"
                                            << "no writer for TIFF images";
        QTest::newRow("folder that may not be written") << "read-only folder"
                                                        << "old.bmp"
                                                        << "Permission denied";
        QTest::newRow("file that may not be written") << "read-only file"
                                                      << "old.bmp"
                                                      << "Permission denied";
    }

    // The child process saves over an existing file under conditions that make the write fail. It
    // checks the file and the folder itself, since a full disk exists only in its own mount
    // namespace; its standard error holds the reason, as one line.
    void failedSaveInChild()
    {
        QFETCH(QString, how);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString self = QCoreApplication::applicationFilePath();
        const QString path = dir_->filePath(name);
        QString program = self;
        QStringList arguments;
        if (how == "ulimit") {
            writeFile(path, oldContent());
            program = "sh";
            arguments
                = QStringList {"-c", R"(ulimit -f 16 && exec "$0" "$@")", self, kSaveChild, path};
        } else if (how == "no plugins") {
            writeFile(path, oldContent());
            arguments = QStringList {kNoPluginsChild, path};
        } else if (how.startsWith("read-only")) {
            writeFile(path, oldContent());
            arguments = QStringList {kSaveChild, path};
            const bool folder = how == "read-only folder";
            QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), folder ? 0555 : 0777), 0);
            if (!folder)
                QVERIFY(QFile::setPermissions(path,
                                              QFileDevice::ReadOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ReadOther));
        } else {
            // A file system of 64 KiB of its own, mounted over the folder where only the child
            // sees it.
            if (QProcess::execute("unshare", {"-m", "true"}) != 0)
                QSKIP("no mount namespace of its own here (needs root)");
            program = "unshare";
            arguments = QStringList {"-m",
                                     "sh",
                                     "-c",
                                     R"(mount -t tmpfs -o size=64k tmpfs "$1" && )"
                                     R"(printf %s "$2" > "$1/$3" && exec "$0" "$4" "$1/$3")",
                                     self,
                                     dir_->path(),
                                     QString::fromLatin1(oldContent()),
                                     name,
                                     kSaveChild};
        }

        QProcess child;
        // Permissions do not stop the superuser: the child then runs as the user nobody.
        if (how.startsWith("read-only"))
            child.setChildProcessModifier(runAsNobody);
        child.start(program, arguments);
        const bool finished = child.waitForFinished(60000);
        QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0700), 0);
        if (child.error() == QProcess::FailedToStart || child.exitCode() == kCannotRunAsNobody)
            QSKIP("the test program cannot run as the user nobody here");
        QVERIFY(finished);
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, qPrintable(errors)); // 0: refused, nothing changed

        // Qt may add lines of its own.
        const QStringList lines
            = errors.split('\n', Qt::SkipEmptyParts).filter(QStringLiteral("cannot save"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first(), QStringLiteral("cannot save \"%1\": %2").arg(path, reason));
        if (how != "full disk") {
            QCOMPARE(readAll(path), oldContent());
            QCOMPARE(treeOf(dir_->path()), QStringList {name});
        }
    }

    void describedSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("PNG") << "shot.png";
        QTest::newRow("TIFF") << "shot.tif";
        QTest::newRow("JPEG") << "shot.jpg";
    }

    // A save in a format with text fields carries the description the source gives at that save,
    // the picture stays as without it, and the trace is the same as without a source.
    void describedSave()
    {
        QFETCH(QString, name);
        ImageData& d = image_->data();
        d.shape(kWidth, kHeight, QelImageType::Gray);
        d.setPageCount(2);
        fillPages(d);
        const QString path = dir_->filePath(name);
        std::vector<std::string> lines;
        std::optional<Services> tracing(std::in_place);
        tracing->onTrace = [&](std::string_view line) {
            lines.emplace_back(line);
        };
        QelImageFileWriter writer("QelFileAccess1");
        int asked = 0;
        writer.setDescriptionSource([&] {
            ++asked;
            return sampleDescription();
        });
        writer.FileName(path);
        writer.SaveImage(*image_);
        tracing.reset();

        QCOMPARE(asked, 1);
        const std::vector<std::string> expected
            = {"QelFileAccess1.FileName = \"" + path.toStdString() + "\"",
               "QelFileAccess1.SaveImage(QelImage1)"};
        QCOMPARE(lines, expected);
        QImageReader reader(path);
        const QImage back = reader.read();
        QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(back.size(), QSize(kWidth, 2 * kHeight));
        if (!name.endsWith(".jpg")) {
            const QString difference = firstDifference(back, d);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }

        if (name.endsWith(".tif")) {
            // One text of "name: value" lines, each field on one line.
            const QByteArray expectedText
                = QString::fromUtf8("Software: QELSample 9.9\n"
                                    "Configuration: /data/Gr\u00fc\u00dfe/"
                                    "\u65e5\u672c.ini\n"
                                    "ChannelPair: CH2-3\n"
                                    "Note: two lines\n"
                                    "Time: 2026-12-22T10:15:12.034+01:00")
                      .toUtf8();
            QCOMPARE(tiffDescription(readAll(path)), expectedText);
            // libtiff's own reading of the file, where its tools are installed.
            QProcess tiffinfo;
            tiffinfo.start("tiffinfo", {path});
            if (tiffinfo.waitForFinished(10000) && tiffinfo.exitCode() == 0) {
                const QString info = QString::fromUtf8(tiffinfo.readAllStandardOutput());
                QVERIFY2(info.contains("ImageDescription: Software: QELSample 9.9"),
                         qPrintable(info));
                QVERIFY2(!tiffinfo.readAllStandardError().contains("Warning"), qPrintable(info));
            }
            return;
        }
        if (name.endsWith(".jpg")) {
            // One comment "name: value" per field, in order.
            QStringList expectedComments;
            for (const auto& [key, value] : sampleDescription())
                expectedComments << key + ": " + value;
            QStringList comments = jpegComments(readAll(path));
            comments.sort();
            expectedComments.sort();
            QCOMPARE(comments, expectedComments);
            return;
        }
        // The text as the picture read gives it, and as the reader gives it before reading,
        // with its blanks simplified.
        const QImageReader text(path);
        for (const auto& [key, value] : sampleDescription()) {
            QCOMPARE(back.text(key), value);
            QCOMPARE(text.text(key), value.simplified());
        }
    }

    void undescribedFormatsStayAsTheyWere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("BMP") << "shot.bmp";
        QTest::newRow("no extension, a BMP") << "shot";
        QTest::newRow("WebP") << "shot.webp";
        QTest::newRow("portable graymap") << "shot.pgm";
    }

    // A format without text fields is written byte for byte as without a description source,
    // and the source is not even asked.
    void undescribedFormatsStayAsTheyWere()
    {
        QFETCH(QString, name);
        image_->data().setPageCount(2);
        fillPages(image_->data());
        const QString plain = dir_->filePath("plain-" + name);
        const QString described = dir_->filePath(name);
        QVERIFY(!save(*image_, plain));

        QelImageFileWriter writer("QelFileAccess1");
        int asked = 0;
        writer.setDescriptionSource([&] {
            ++asked;
            return sampleDescription();
        });
        writer.FileName(described);
        writer.SaveImage(*image_);

        QCOMPARE(asked, 0);
        const QByteArray bytes = readAll(described);
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(bytes, readAll(plain));
    }

    // A source that throws costs the description, not the save; an empty description gives the
    // file as without a source.
    void failingOrEmptySource()
    {
        image_->data().setPageCount(2);
        const QString plain = dir_->filePath("plain.png");
        QVERIFY(!save(*image_, plain));
        QelImageFileWriter writer("QelFileAccess1");

        writer.setDescriptionSource(
            []() -> QelFileAccess::Description { throw std::runtime_error("no session"); });
        writer.FileName(dir_->filePath("thrown.png"));
        {
            qellog::Capture warnings(lcSdkFile());
            writer.SaveImage(*image_);
            QCOMPARE(warnings.lines().size(), 1);
            QVERIFY2(warnings.lines().first().contains("no session"),
                     qPrintable(warnings.lines().first()));
        }
        QCOMPARE(readAll(dir_->filePath("thrown.png")), readAll(plain));

        writer.setDescriptionSource([] { return QelFileAccess::Description(); });
        writer.FileName(dir_->filePath("empty.png"));
        writer.SaveImage(*image_);
        QCOMPARE(readAll(dir_->filePath("empty.png")), readAll(plain));
    }

    // The writer reads the image without calls of its own in the trace; a refusal is traced.
    void traceShowsOnlyTheApplicationsCalls()
    {
        std::vector<std::string> lines;
        std::optional<Services> tracing(std::in_place);
        tracing->onTrace = [&](std::string_view line) {
            lines.emplace_back(line);
        };
        QelImageFileWriter writer("QelFileAccess1");
        writer.FileName(dir_->filePath("a.bmp"));
        writer.SaveImage(*image_);
        writer.FileName(dir_->filePath("missing/a.bmp"));
        QVERIFY_THROWS_EXCEPTION(QelRefused, writer.SaveImage(*image_));
        tracing.reset();

        const QString p = dir_->path();
        const std::vector<std::string> expected = {
            "QelFileAccess1.FileName = \"" + (p + "/a.bmp").toStdString() + "\"",
            "QelFileAccess1.SaveImage(QelImage1)",
            "QelFileAccess1.FileName = \"" + (p + "/missing/a.bmp").toStdString() + "\"",
            "QelFileAccess1.SaveImage(QelImage1) refused",
        };
        QCOMPARE(lines, expected);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QelImage> image_;
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kSaveChild) == 0) {
        // As the application does at start-up.
        ignoreFileSizeSignal();
        qellog::installMessageHandler();
        QCoreApplication app(argc, argv);
        return childSave(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && std::strcmp(argv[1], kNoPluginsChild) == 0) {
        // Before the application exists, so that no image plugin is ever found.
        QCoreApplication::setLibraryPaths({});
        qellog::installMessageHandler();
        QCoreApplication app(argc, argv);
        return childSave(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestFileWriter test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sdk_filewriter.moc"
