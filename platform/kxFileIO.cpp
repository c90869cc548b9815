#include "kxFileIO.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

QString Reason(int err)
{
    return qt_error_string(err);
}

QString NotRegular()
{
    return QStringLiteral("not a regular file");
}

QString IsLink()
{
    return QStringLiteral("a symbolic link");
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

int OpenRetrying(const char *path, int flags)
{
    int fd = -1;
    do
        fd = ::open(path, flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The temporary copies of one target are ".<name>.kxsave-XXXXXX" in its folder; the name part is
// shortened so that the whole stays within the system's limit on a file name.
constexpr char kTempInfix[] = ".kxsave-";
constexpr int kTempRandom = 6;

QByteArray TempPrefix(const QByteArray &name)
{
    const qsizetype room = NAME_MAX - 1 - qsizetype(sizeof kTempInfix - 1) - kTempRandom;
    return '.' + name.left(room) + kTempInfix;
}

bool IsTempName(const char *entry, const QByteArray &prefix)
{
    const size_t length = std::strlen(entry);
    if (length != size_t(prefix.size()) + kTempRandom || std::memcmp(entry, prefix.constData(), size_t(prefix.size())) != 0)
        return false;
    return std::all_of(entry + prefix.size(), entry + length,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// A writer holds an exclusive lock on its temporary file from its creation until it is renamed or
// removed, so a temporary nobody holds was left by a writer that died (killed mid-write, or the
// system went down). Removes those of this target that belong to this user.
void RemoveStaleTemporaries(const QByteArray &folder, const QByteArray &prefix)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const auto closer = qScopeGuard([dir] { ::closedir(dir); });
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name, prefix))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
}

// Creates and locks a new temporary file for the target; -1 with errno set on failure. A file a
// cleaner of another process removed between its creation and the lock is made again.
int CreateTemporary(const QByteArray &folder, const QByteArray &prefix, QByteArray &temp)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = folder + '/' + prefix + QByteArray(kTempRandom, 'X');
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EBUSY;
    return -1;
}

} // namespace

QString ReplaceFileContents(const QString &fileName, const QByteArray &bytes, FileOptions options)
{
    QString target = fileName;
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        if (options & FileOption::NoFollow)
            return IsLink();
        // A link to nothing would create a file wherever it points.
        if (!info.exists())
            return QStringLiteral("a symbolic link to a missing file");
        target = info.canonicalFilePath();
    }
    const QByteArray path = QFile::encodeName(target);

    mode_t mode = 0666 & ~CurrentUmask();
    struct stat old {};
    const bool exists = ::lstat(path.constData(), &old) == 0;
    if (exists) {
        if (S_ISLNK(old.st_mode))  // put there since the look above
            return IsLink();
        if (!S_ISREG(old.st_mode))
            return NotRegular();
        // A file without write permission is not replaced, though its folder would allow it.
        if (::access(path.constData(), W_OK) != 0)
            return Reason(errno);
        mode = old.st_mode & 07777;
    }

    const QFileInfo targetInfo(target);
    const QByteArray folder = QFile::encodeName(targetInfo.absolutePath());
    const QByteArray prefix = TempPrefix(QFile::encodeName(targetInfo.fileName()));
    RemoveStaleTemporaries(folder, prefix);
    QByteArray temp;
    const int fd = CreateTemporary(folder, prefix, temp);
    if (fd < 0)
        return Reason(errno);
    // The lock is held through a second descriptor until the rename, so that closing the first
    // (which reports late write errors) does not let a cleaner take the file in between.
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const auto fail = [&](int err) {
        ::unlink(temp.constData());
        if (lockFd >= 0)
            ::close(lockFd);
        return Reason(err);
    };
    if (lockFd < 0 || ::fchmod(fd, mode) != 0 ||
        (exists && ::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0)) {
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
    if (!(options & FileOption::NoSync) && ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(temp.constData(), path.constData()) != 0)
        return fail(errno);
    ::close(lockFd);
    if (options & FileOption::NoSync)
        return QString();
    // Make the rename itself durable; the new content is in place already, so a failure here
    // is not reported.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
// file under /proc reports 0).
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

// Why a file of this type is not read: empty for a regular file.
QString Refusal(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QCoreApplication::translate("QIODevice", "file to open is a directory");
    if (S_ISLNK(mode))
        return IsLink();
    return NotRegular();
}

} // namespace

QString ReadFileContents(const QString &fileName, qint64 maxSize, QByteArray &bytes, FileOptions options)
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
    // and a QFile costs more than reading one. Failures give the texts QFile gives. The type is
    // looked at before the open (opening a device can have effects of its own) and again after
    // it, on what was opened; the open does not wait for a FIFO's writer.
    const QByteArray path = QFile::encodeName(fileName);
    const bool noFollow = options.testFlag(FileOption::NoFollow);
    struct stat st {};
    if ((noFollow ? ::lstat(path.constData(), &st) : ::stat(path.constData(), &st)) != 0)
        return Reason(errno);
    QString refusal = Refusal(st.st_mode);
    if (!refusal.isEmpty())
        return refusal;
    const int fd = OpenRetrying(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0)
        return errno == ELOOP && noFollow ? IsLink() : Reason(errno);
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0)
        return Reason(errno);
    refusal = Refusal(st.st_mode);
    if (!refusal.isEmpty())
        return refusal;
    return ReadPieces(
        qint64(st.st_size), maxSize, bytes,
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
