#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Helpers shared by the fuzz targets: a private folder for the input as a file, and the checks
// that turn a broken promise of the configuration reader into a finding.
namespace fuzz {

// The folder the inputs are written to, made at the first use and removed at exit.
inline const QTemporaryDir& workDir()
{
    static const auto dir = [] {
        auto d = std::make_unique<QTemporaryDir>();
        if (!d->isValid()) {
            std::fprintf(stderr, "fuzz: cannot make a temporary folder\n");
            std::abort();
        }
        return d;
    }();
    return *dir;
}

// Writes the input as the file name in the work folder and returns its path.
inline QString writeInput(const char* name, const std::uint8_t* data, std::size_t size)
{
    const QString path = workDir().filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

// Stops the run with a finding: libFuzzer keeps the input that led here.
[[noreturn]] inline void finding(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz finding: %s: %s\n", what, detail.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

// A refusal is one line that names the file it is about.
inline void checkRefusalLine(const QString& line, const QString& path)
{
    if (line.isEmpty())
        finding("empty error line", path);
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
        finding("error text of more than one line", line);
    if (!line.startsWith(path + QLatin1Char(':')))
        finding("error line does not start with the file's path", line);
}

} // namespace fuzz
