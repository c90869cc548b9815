#pragma once
/// \file
/// Whole-file reading and writing for the stores (registry hives, INI files, settings files) and
/// the documents the library writes: a file is read up to a size limit, and replaced so that it
/// always holds either its old or its new content, even on a full or read-only disk. Neither
/// direction touches what is not a regular file: a device, FIFO or socket at the path is refused
/// before anything is read or written, and no open blocks.

#include "kxPlatformExport.h"

#include <QByteArray>
#include <QFlags>
#include <QString>

namespace kx {

/// How ReplaceFileContents and ReadFileContents treat the path they are given.
enum class FileOption : unsigned {
    /// A symbolic link at the path is refused instead of followed (for files the library names
    /// itself, such as notes, where a link can only have been planted).
    NoFollow = 0x1,
    /// The new content is not synced to the disk before it replaces the old one: it survives the
    /// process ending, not the system going down (for notes that matter to the next start only).
    NoSync = 0x2,
};
/// A combination of FileOption values.
Q_DECLARE_FLAGS(FileOptions, FileOption)

/// Replaces the content of `fileName` (a symbolic link: of the file it points to, unless
/// FileOption::NoFollow refuses it) with `bytes`: they are written to a new hidden file in the
/// same folder (".<name>.kxsave-XXXXXX"), synced to the disk, and renamed over the old file,
/// which keeps its permissions. A target that exists and is not a regular file is refused before
/// anything is written. Temporary files of the same target that a writer killed mid-write left
/// behind (no live process holds them) are removed on the way. Returns an empty string on
/// success, otherwise the reason ("No space left on device", "not a regular file"); the old file
/// is then untouched and no temporary file is left behind.
KXPLATFORM_EXPORT QString ReplaceFileContents(const QString &fileName, const QByteArray &bytes,
                                              FileOptions options = {});

/// Reads the whole of `fileName` into `bytes`, refusing a file larger than `maxSize` bytes and
/// anything that is not a regular file (a FIFO or a device is never opened for long enough to
/// block; FileOption::NoFollow refuses a symbolic link too). Returns an empty string on success,
/// otherwise the reason ("larger than 1048576 bytes", "not a regular file" or the system's
/// reason, such as "No such file or directory").
KXPLATFORM_EXPORT QString ReadFileContents(const QString &fileName, qint64 maxSize, QByteArray &bytes,
                                           FileOptions options = {});

} // namespace kx

Q_DECLARE_OPERATORS_FOR_FLAGS(kx::FileOptions)
