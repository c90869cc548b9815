#pragma once
/// \file
/// Whole-file reading and writing for the stores (registry hives, INI files, settings files): a
/// file is read up to a size limit, and replaced so that it always holds either its old or its new
/// content, even on a full or read-only disk.

#include "kxPlatformExport.h"

#include <QByteArray>
#include <QString>

namespace kx {

/// Replaces the content of `fileName` (a symbolic link: of the file it points to) with `bytes`:
/// they are written to a new file in the same folder, synced to the disk, and renamed over the
/// old file, which keeps its permissions. Returns an empty string on success, otherwise the
/// system's reason ("No space left on device"); the old file is then untouched and no temporary
/// file is left behind.
KXPLATFORM_EXPORT QString ReplaceFileContents(const QString &fileName, const QByteArray &bytes);

/// Reads the whole of `fileName` into `bytes`, refusing a file larger than `maxSize` bytes.
/// Returns an empty string on success, otherwise the reason ("larger than 1048576 bytes" or the
/// system's reason).
KXPLATFORM_EXPORT QString ReadFileContents(const QString &fileName, qint64 maxSize, QByteArray &bytes);

} // namespace kx
