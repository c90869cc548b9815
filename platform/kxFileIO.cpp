#include "kxFileIO.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

QString Reason(int err)
{
    return qt_error_string(err);
}

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(std::strtoul(line.mid(6).trimmed().constData(), nullptr, 8));
    }
    return 022;
}

} // namespace

QString ReplaceFileContents(const QString &fileName, const QByteArray &bytes)
{
    QString target = fileName;
    const QFileInfo info(fileName);
    if (info.isSymLink() && info.exists())
        target = info.canonicalFilePath();
    const QByteArray path = QFile::encodeName(target);

    mode_t mode = 0666 & ~CurrentUmask();
    struct stat old {};
    const bool exists = ::stat(path.constData(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode))
            return QStringLiteral("not a regular file");
        // A file without write permission is not replaced, though its folder would allow it.
        if (::access(path.constData(), W_OK) != 0)
            return Reason(errno);
        mode = old.st_mode & 07777;
    }

    const QFileInfo targetInfo(target);
    QByteArray temp = QFile::encodeName(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                                        QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Reason(errno);
    const auto fail = [&](int err) {
        ::unlink(temp.constData());
        return Reason(err);
    };
    if (::fchmod(fd, mode) != 0 || (exists && ::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0)) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            return fail(err);
        }
        done += n;
    }
    // Only data that reached the disk may replace the old file.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(temp.constData(), path.constData()) != 0)
        return fail(errno);
    // Make the rename itself durable; the new content is in place already, so a failure here
    // is not reported.
    const int dir = ::open(QFile::encodeName(targetInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return QString();
}

namespace {

QString TooLarge(qint64 maxSize)
{
    return QStringLiteral("larger than %1 bytes").arg(maxSize);
}

// Reads in pieces through `read` (bytes read, 0 at the end, -1 on failure, then `failure` gives
// the reason) up to one byte past the limit: the size may grow while reading, or be unknown (a
// pipe or a file under /proc; `size` is then 0).
template <typename Read, typename Failure>
QString ReadPieces(qint64 size, qint64 maxSize, QByteArray &bytes, Read read, Failure failure)
{
    if (size > maxSize)
        return TooLarge(maxSize);
    bytes.reserve(qsizetype(std::min<qint64>(size, maxSize)));
    char buffer[65536];
    for (;;) {
        const qint64 n = read(buffer, qint64(sizeof buffer));
        if (n < 0)
            return failure();
        if (n == 0)
            return QString();
        bytes.append(buffer, qsizetype(n));
        if (bytes.size() > maxSize) {
            bytes.clear();
            return TooLarge(maxSize);
        }
    }
}

} // namespace

QString ReadFileContents(const QString &fileName, qint64 maxSize, QByteArray &bytes)
{
    bytes.clear();
    if (fileName.startsWith(QLatin1Char(':')) || fileName.contains(QChar(0))) {
        // Names only Qt's file classes know (resources, ":/..."), or refuse.
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return file.errorString();
        return ReadPieces(
            file.size(), maxSize, bytes, [&](char *buffer, qint64 n) { return file.read(buffer, n); },
            [&] { return file.errorString(); });
    }
    // The system's calls directly: stores read many small files (a folder of settings files),
    // and a QFile costs more than reading one. Failures give the texts QFile gives.
    const QByteArray path = QFile::encodeName(fileName);
    int fd = -1;
    do
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Reason(errno);
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Reason(errno);
    if (S_ISDIR(st.st_mode))
        return QCoreApplication::translate("QIODevice", "file to open is a directory");
    return ReadPieces(
        S_ISREG(st.st_mode) ? qint64(st.st_size) : 0, maxSize, bytes,
        [fd](char *buffer, qint64 n) {
            ssize_t got = -1;
            do
                got = ::read(fd, buffer, size_t(n));
            while (got < 0 && errno == EINTR);
            return qint64(got);
        },
        [] { return Reason(errno); });
}

} // namespace kx
