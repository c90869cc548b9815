#pragma once
// A folder where writing fails as on a full or a read-only disk, for the tests of every writer
// that must keep the old file.

#include "kxTestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kxtest {

enum class DiskFault { Full, ReadOnly };

/// A folder where writing fails as on a full or a read-only disk. As root, a 64 KiB tmpfs is
/// mounted on it, and Break() fills it up or remounts it read-only. Otherwise a full disk is a
/// forked child with RLIMIT_FSIZE, and a read-only one a folder and files without write permission.
class FaultyFolder {
public:
    explicit FaultyFolder(DiskFault fault);
    ~FaultyFolder();
    FaultyFolder(const FaultyFolder &) = delete;
    FaultyFolder &operator=(const FaultyFolder &) = delete;

    /// Why this cannot be set up here (root ignores permissions, so it needs the mount), or empty.
    QString Unusable() const;
    /// The folder, ending with "/".
    QString Path() const { return m_path + QLatin1Char('/'); }
    /// Whether a tmpfs of its own is mounted on the folder.
    bool Mounted() const { return m_mounted; }

    /// Makes writing into the folder fail from now on.
    void Break();

    /// Runs `write` in a child process where it must fail; returns the message of what it raised,
    /// or a text saying it raised nothing or died.
    QString RunFailingWrite(const std::function<void()> &write) const;

    /// Names of files in the folder that start with "." (a temporary file left behind).
    QStringList HiddenFiles() const;

    /// Whether an error message ends with the system's reason for a write on a full or read-only
    /// disk.
    static bool EndsWithDiskFailure(const QString &message);

private:
    const char *Native() const;
    void SetWritable(bool writable);

    DiskFault m_fault;
    TempFolder m_base;
    QString m_path;
    mutable QByteArray m_native;
    bool m_root = false;
    bool m_mounted = false;
};

} // namespace kxtest
