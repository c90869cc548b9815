#include "kxFileIO.h"

#include <QFile>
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

QString ReadFileContents(const QString &fileName, qint64 maxSize, QByteArray &bytes)
{
    bytes.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(maxSize);
    if (file.size() > maxSize)
        return tooLarge;
    // Read in pieces up to one byte past the limit: the size may grow while reading, or be
    // unknown (a pipe or a file under /proc).
    bytes.reserve(qsizetype(std::min<qint64>(file.size(), maxSize)));
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0)
            return file.errorString();
        if (n == 0)
            return QString();
        bytes.append(buffer, qsizetype(n));
        if (bytes.size() > maxSize) {
            bytes.clear();
            return tooLarge;
        }
    }
}

} // namespace kx
