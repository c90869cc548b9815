#pragma once
// Base64 (RFC 4648 alphabet, "=" fill) in the line layout the serializer writes for pictures.

#include "kxCommonExport.h"

#include <QByteArray>
#include <QByteArrayView>

namespace kx {

/// Encodes `data` with a carriage return and line feed after every 76 characters of output (also
/// after the last line when it is exactly full).
KXCOMMON_EXPORT QByteArray Base64Encode(QByteArrayView data);
/// Decodes leniently: characters outside the alphabet and "=" are skipped wherever they stand;
/// each group of four gives three bytes, one byte with "=" third, two bytes with "=" fourth. A
/// final group of two or three characters gives one or two bytes; a lone final character and a
/// group with "=" in its first two places give nothing.
KXCOMMON_EXPORT QByteArray Base64Decode(QByteArrayView text);

} // namespace kx
