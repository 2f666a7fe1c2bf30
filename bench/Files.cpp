// Saving a grab's two pages, against writing the file's bytes straight to a file.

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

#include "BenchSupport.h"
#include "Groups.h"
#include "RatioTable.h"
#include "ViewPair.h"
#include "sdk/QelImage.h"
#include "sdk/file/QelImageFileWriter.h"

namespace bench {
namespace {

std::string fileCase(const char* format, QelImageType type, PageSize page)
{
    return std::string(format) + "/" + typeName(type) + "/" + sizeName(page) + "x2";
}

QString savePath(const char* format, QelImageType type)
{
    return scratchFolder()
        + QStringLiteral("/saved-%1.%2").arg(QString::fromStdString(typeName(type)), format);
}

void save(benchmark::State& state, const char* format, QelImageType type, PageSize page)
{
    const auto image = noiseImage(page, type);
    QelImageFileWriter writer(QStringLiteral("QelFileAccess1"));
    writer.FileName(savePath(format, type));
    for (auto _ : state)
        writer.SaveImage(*image);
}

// The bytes of the file that the writer makes for this image, written once to know them.
QByteArray savedBytes(const char* format, QelImageType type, PageSize page)
{
    const auto image = noiseImage(page, type);
    const QString path = savePath(format, type) + QStringLiteral(".reference");
    QelImageFileWriter writer(QStringLiteral("QelFileAccess1"));
    writer.FileName(path);
    writer.SaveImage(*image);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// One write() of the file's bytes into a file kept open, from its start.
void writeOnce(benchmark::State& state, const char* format, QelImageType type, PageSize page)
{
    const QByteArray bytes = savedBytes(format, type, page);
    const QByteArray path = (savePath(format, type) + QStringLiteral(".write")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (bytes.isEmpty() || fd < 0) {
        state.SkipWithError("cannot prepare the reference file");
        if (fd >= 0)
            ::close(fd);
        return;
    }
    for (auto _ : state) {
        if (::pwrite(fd, bytes.constData(), std::size_t(bytes.size()), 0) != bytes.size()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    ::close(fd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
}

// The least an atomic save does: a new file written, closed and renamed over the old one; with
// `synced`, its data also flushed to the disk before the rename, so that a crash cannot leave an
// empty file under the name.
void writeNewFile(benchmark::State& state, const char* format, QelImageType type, PageSize page,
                  bool synced)
{
    const QByteArray bytes = savedBytes(format, type, page);
    const QByteArray path = (savePath(format, type) + QStringLiteral(".renamed")).toLocal8Bit();
    const QByteArray temporary = path + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written = fd >= 0
            && ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size()
            && (!synced || ::fdatasync(fd) == 0);
        if (fd >= 0)
            ::close(fd);
        if (!written || std::rename(temporary.constData(), path.constData()) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
}

} // namespace

void registerFileBenchmarks()
{
    const PageSize page = kPageSizes[0];
    for (const char* format : {"bmp", "png"}) {
        for (const QelImageType type : {QelImageType::Gray, QelImageType::Bin1}) {
            const std::string c = fileCase(format, type, page);
            add("save/" + c, [=](auto& s) { save(s, format, type, page); });
            add("write/one-call/" + c, [=](auto& s) { writeOnce(s, format, type, page); });
            add("write/new-file/" + c,
                [=](auto& s) { writeNewFile(s, format, type, page, false); });
            add("write/synced-new-file/" + c,
                [=](auto& s) { writeNewFile(s, format, type, page, true); });
            const bool bmp = std::string(format) == "bmp";
            ratioTable().add({"Saving", "save/" + c, "write/one-call/" + c, bmp ? 2.0 : 0,
                              "against one write() of the file's bytes"});
            ratioTable().add({"Saving", "save/" + c, "write/new-file/" + c, 0,
                              "against open, write, close and rename"});
            ratioTable().add({"Saving", "save/" + c, "write/synced-new-file/" + c, 0,
                              "against the same with the data flushed to disk first"});
        }
    }
}

} // namespace bench
