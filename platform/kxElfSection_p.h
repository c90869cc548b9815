#pragma once
// For the platform's and the common library's own sources: a named section of an ELF file, read
// through an open descriptor without loading the file (no code of it runs).

#include "kxPlatformExport.h"

#include <QByteArray>

#include <optional>

#include <sys/types.h>

namespace kx {

/// Reads exactly `length` bytes at `offset` of the file open as `fd` (retrying interrupted and
/// partial reads); false on an error or end of file before all of them.
KXPLATFORM_EXPORT bool ReadFullyAt(int fd, void *buffer, size_t length, off_t offset);

/// The contents of the named section of the ELF file open as `fd` (32 or 64 bit, either byte
/// order), read with positioned reads (the descriptor's offset is not used); empty when the file
/// is not ELF, is damaged or truncated, has no such section, or it is larger than `maxSize`.
KXPLATFORM_EXPORT std::optional<QByteArray> ReadElfSection(int fd, const QByteArray &section, qint64 maxSize);
/// The same for a file whose size and first bytes (`header`: the first 64, or all of a shorter
/// file) were read already, so that only the section table and the section are read.
KXPLATFORM_EXPORT std::optional<QByteArray> ReadElfSection(int fd, quint64 fileSize, const QByteArray &header,
                                                           const QByteArray &section, qint64 maxSize);

} // namespace kx
