#pragma once
// Our version resource in an ELF file: kx_add_version_info() and kx_add_plugin() place a text in
// the section ".kxversion" of an executable or module, and the reader finds that section through
// the file's section headers, without loading the file (no code of it runs).
//
// The text, UTF-8, ends with a zero byte:
//
//   kxVersionInfo/1
//   FileVersion=1.2.3.4
//   ProductVersion=1.2.3.4
//   FileOS=0x0
//   FileType=1
//   FileSubType=0
//   [040904E4]
//   CompanyName=Kex Moor
//   ...
//
// Values escape a backslash as "\\" and a line break as "\n".

#include "kxSystemFacts.h"

#include <QByteArray>

#include <optional>

namespace kx::versionresource {

/// Name of the section that holds the text.
inline constexpr const char *SectionName = ".kxversion";
/// First line of the text.
inline constexpr const char *Magic = "kxVersionInfo/1";
/// The largest section the reader accepts.
inline constexpr qint64 MaxSectionSize = 64 * 1024;

/// The contents of the named section of an ELF file (32 or 64 bit, either byte order); empty when
/// the file is not ELF, is damaged or truncated, has no such section, or it is larger than
/// `maxSize`.
KXCOMMON_EXPORT std::optional<QByteArray> ReadElfSection(const QString &fileName, const QByteArray &section,
                                                         qint64 maxSize = MaxSectionSize);
/// Parses the text; empty when it does not start with the magic line. Lines that do not parse are
/// skipped; a version part that is not a number from 0 to 65535 reads as 0.
KXCOMMON_EXPORT std::optional<TVersionResource> ParseVersionText(const QByteArray &text);

} // namespace kx::versionresource
