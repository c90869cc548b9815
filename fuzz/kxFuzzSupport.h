#pragma once
// Helpers shared by the fuzz targets.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace kxfuzz {

/// A private folder for the files a target reads, in memory when /dev/shm exists; removed at exit.
inline QString Folder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/kxfuzz-XXXXXX")
                                                                       : QDir::tempPath() + QStringLiteral("/kxfuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    return dir.path() + QLatin1Char('/');
}

/// Writes the input as `path`, through a new file renamed over the old one, so a reader that
/// caches by file identity sees a new file every time.
inline void WriteInput(const QString &path, const std::uint8_t *data, std::size_t size)
{
    const QString temp = path + QStringLiteral(".new");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        std::abort();
}

/// The input as text (invalid UTF-8 becomes replacement characters, as for any file read).
inline QString Text(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

/// Stops the run with a message when an invariant of the code under test does not hold.
#define KX_FUZZ_CHECK(cond)                                                           \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

} // namespace kxfuzz
