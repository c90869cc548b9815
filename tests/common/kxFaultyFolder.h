#pragma once
// A folder where writing fails as on a full or a read-only disk, for tests of writers and of the
// programs that use them.

#include "kxSysUtils.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxtest {

enum class DiskFault { Full, ReadOnly };

// A folder where writing fails as on a full or a read-only disk. As root, a 64 KiB tmpfs is
// mounted on it, and Break() fills it up or remounts it read-only. Otherwise a full disk is a
// forked child with RLIMIT_FSIZE, and a read-only one a folder and files without write permission.
class FaultyFolder {
public:
    explicit FaultyFolder(DiskFault fault) : m_fault(fault)
    {
        m_path = m_base.File(QStringLiteral("disk"));
        QDir().mkpath(m_path);
        m_root = ::geteuid() == 0;
        m_mounted = m_root && ::mount("tmpfs", Native(), "tmpfs", 0, "size=64k,mode=0755") == 0;
    }
    ~FaultyFolder()
    {
        if (m_mounted)
            ::umount2(Native(), MNT_DETACH);
        else if (m_fault == DiskFault::ReadOnly)
            SetWritable(true);
    }
    // Why this cannot be set up here (root ignores permissions, so it needs the mount), or empty.
    QString Unusable() const
    {
        return m_root && !m_mounted && m_fault == DiskFault::ReadOnly
                   ? QStringLiteral("running as root without the right to mount a tmpfs")
                   : QString();
    }
    QString Path() const { return m_path + QLatin1Char('/'); }

    void Break()
    {
        if (m_mounted && m_fault == DiskFault::Full) {
            QFile filler(Path() + QStringLiteral("filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        } else if (m_mounted) {
            ASSERT_EQ(::mount(nullptr, Native(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
        } else if (m_fault == DiskFault::ReadOnly) {
            SetWritable(false);
        }
    }

    // Runs `write` in a child process where it must fail; returns the message of what it raised,
    // or a text saying it raised nothing or died.
    QString RunFailingWrite(const std::function<void()> &write) const
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return QStringLiteral("no pipe");
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            if (!m_mounted && m_fault == DiskFault::Full) {
                const rlimit limit{16, 16};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                ::signal(SIGXFSZ, SIG_IGN);
            }
            QByteArray message = "(no error raised)";
            try {
                write();
            } catch (const std::exception &e) {
                message = kx::ExceptionMessage(e).toUtf8();
            }
            (void)!::write(fds[1], message.constData(), size_t(message.size()));
            ::_exit(0);
        }
        ::close(fds[1]);
        QByteArray message;
        char buffer[512];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            message.append(buffer, n);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status))
            return QStringLiteral("(the writer died)");
        return QString::fromUtf8(message);
    }

    // Names of files in the folder that start with "." (a temporary file left behind).
    QStringList HiddenFiles() const
    {
        return QDir(m_path).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    }

private:
    const char *Native() const
    {
        m_native = QFile::encodeName(m_path);
        return m_native.constData();
    }
    void SetWritable(bool writable)
    {
        for (const QString &name : QDir(m_path).entryList(QDir::Files | QDir::Hidden))
            ::chmod(QFile::encodeName(Path() + name).constData(), writable ? 0644 : 0444);
        ::chmod(Native(), writable ? 0755 : 0555);
    }

    DiskFault m_fault;
    TempFolder m_base;
    QString m_path;
    mutable QByteArray m_native;
    bool m_root = false;
    bool m_mounted = false;
};

} // namespace kxtest
