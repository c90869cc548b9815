#pragma once
// The character encodings XML documents are written and read in: UTF-8, UTF-16, US-ASCII,
// ISO-8859-1, ISO-8859-15 and windows-1252.

#include "kxCommonExport.h"

#include <QString>

#include <string>

namespace kx {

enum class TXMLCharset { Utf8, Utf16, Utf16LE, Utf16BE, Ascii, Latin1, Latin9, Windows1252 };

/// The charset an encoding name denotes (ignoring case, common aliases included); false when the
/// name is not supported.
KXCOMMON_EXPORT bool XMLCharsetFromName(const QString &name, TXMLCharset &charset);
/// The text of the error for an encoding name that is not supported, listing those that are.
KXCOMMON_EXPORT QString UnsupportedEncodingMessage(const QString &name);
/// Whether the charset writes one byte per character.
bool IsSingleByte(TXMLCharset charset);
/// Whether the charset can hold the code point.
bool CanEncode(TXMLCharset charset, char32_t cp);
/// Appends the code point in the charset (the caller checked CanEncode). UTF-16 without a suffix
/// is written little-endian.
void AppendEncoded(std::string &out, TXMLCharset charset, char32_t cp);
/// The code point of a byte of a single-byte charset; 0xFFFFFFFF for a byte the charset leaves
/// undefined.
char32_t DecodeByte(TXMLCharset charset, unsigned char byte);

} // namespace kx
