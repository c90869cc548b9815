#pragma once
// Text forms of Qt value types that have no variant type name of their own (geometry, colours,
// fonts, dates, URLs, byte arrays, string lists, key sequences, locales, UUIDs). The serializer
// writes them with type "UString" and reads them back by the property's own type.

#include "kxCommonExport.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace kx {

/// Whether values of `type` have a text form here.
KXCOMMON_EXPORT bool HasQtValueText(QMetaType type);
/// The text of a value whose type has a text form.
KXCOMMON_EXPORT QString QtValueToText(const QVariant &value);
/// The value of `type` a text stands for; EConvertError when the text is not one.
KXCOMMON_EXPORT QVariant QtValueFromText(const QString &text, QMetaType type);

} // namespace kx
