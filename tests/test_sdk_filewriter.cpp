#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "QelImage.h"
#include "QelImageFileWriter.h"
#include "QelTrace.h"

#include <sys/resource.h>

namespace {

constexpr int kWidth = 13; // neither whole bytes of 1-bit pixels nor whole 32-bit rows
constexpr int kHeight = 5;

const char* kFsizeChild = "--save-under-file-size-limit";
const char* kNoPluginsChild = "--save-without-plugins";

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

// Returns whether the save was refused.
bool save(QelImage& image, const QString& path)
{
    QelImageFileWriter writer("QelFileAccess1");
    writer.FileName(path);
    try {
        writer.SaveImage(image);
    } catch (const QelRefused&) {
        return true;
    }
    return false;
}

// A two-page gray image of the size the board grabs, far above the child's file size limit.
int childSave(const QString& path)
{
    QelImage image("QelImage1");
    image.data().setPageCount(2);
    fillPages(image.data());
    return save(image, path) ? 0 : 1;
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
        const QImage gray = back.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < gray.height(); ++y) {
            for (int x = 0; x < gray.width(); ++x) {
                if (gray.constScanLine(y)[x] != expectedGray(d, x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(gray.constScanLine(y)[x])
                                         .arg(expectedGray(d, x, y))));
            }
        }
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
        QTest::newRow("unknown extension") << "image.gif" << bmp;
        QTest::newRow("extension-like end of the name") << "imagepng" << bmp;
        QTest::newRow("dotted folder, name without extension") << "my.png/image" << bmp;
        QTest::newRow("two extensions, the last counts") << "image.png.jpg" << jpeg;
    }

    void formatByExtension()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, magic);
        image_->data().setPageCount(2);
        const QString path = dir_->filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));

        QVERIFY(!save(*image_, path));

        QCOMPARE(readAll(path).left(magic.size()), magic);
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

        QTest::newRow("no FileName") << ""
                                     << "";
        QTest::newRow("folder does not exist") << "missing/image.bmp"
                                               << "";
        QTest::newRow("folder is a regular file") << "old.bmp/image.bmp"
                                                  << "old.bmp";
        QTest::newRow("target is a folder") << "folder.png"
                                            << "";
    }

    // A refused save keeps every file as it was and leaves no temporary file.
    void failedSaveLeavesNothing()
    {
        QFETCH(QString, target);
        QFETCH(QString, existing);
        const QByteArray old("old content");
        if (!existing.isEmpty())
            writeFile(dir_->filePath(existing), old);
        QVERIFY(QDir(dir_->path()).mkdir("folder.png"));
        const QStringList before = treeOf(dir_->path());
        image_->data().setPageCount(2);

        QVERIFY(save(*image_, target.isEmpty() ? QString() : dir_->filePath(target)));

        QCOMPARE(treeOf(dir_->path()), before);
        if (!existing.isEmpty())
            QCOMPARE(readAll(dir_->filePath(existing)), old);
    }

    void failedSaveInChild_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("file size limit reached") << kFsizeChild << "old.bmp";
        QTest::newRow("no writer for TIFF") << kNoPluginsChild << "old.tif";
    }

    // The child process saves over an existing file under conditions that make the write fail.
    void failedSaveInChild()
    {
        QFETCH(QString, mode);
        QFETCH(QString, name);
        const QString path = dir_->filePath(name);
        const QByteArray old(300, 'o');
        writeFile(path, old);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {mode, path});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0); // 0: the save was refused

        QCOMPARE(readAll(path), old);
        QCOMPARE(treeOf(dir_->path()), QStringList {name});
    }

    // The writer reads the image without calls of its own in the trace; a refusal is traced.
    void traceShowsOnlyTheApplicationsCalls()
    {
        std::vector<std::string> lines;
        qeltrace::setSink([&](std::string_view line) { lines.emplace_back(line); });
        QelImageFileWriter writer("QelFileAccess1");
        writer.FileName(dir_->filePath("a.bmp"));
        writer.SaveImage(*image_);
        writer.FileName(dir_->filePath("missing/a.bmp"));
        QVERIFY_THROWS_EXCEPTION(QelRefused, writer.SaveImage(*image_));
        qeltrace::setSink({});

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
    if (argc == 3 && std::strcmp(argv[1], kFsizeChild) == 0) {
        QCoreApplication app(argc, argv);
        // A write past the limit then fails with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        return childSave(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && std::strcmp(argv[1], kNoPluginsChild) == 0) {
        // Before the application exists, so that no image plugin is ever found.
        QCoreApplication::setLibraryPaths({});
        QCoreApplication app(argc, argv);
        return childSave(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestFileWriter test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sdk_filewriter.moc"
