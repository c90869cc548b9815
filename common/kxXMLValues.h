#pragma once
/// \file
/// Text forms of single values in the XML serializer's documents: the variant type names of the
/// "type" attribute, locale-free floating-point numbers, XML date-times, and the serializer's
/// exception classes.

#include "kxCommonExport.h"

#include "kxSysUtils.h"
#include "kxVariant.h"

#include <cstdint>

namespace kx {

/// Failure of the XML serializer. Errors found in a document carry the path of the element where
/// they happened (ElementPath(), also part of the message where the text is the serializer's own).
class KXCOMMON_EXPORT EXSSerializationException : public Exception {
public:
    /// An error with `message`, at the element `elementPath` (empty when it concerns no element).
    explicit EXSSerializationException(const QString &message = QString(), const QString &elementPath = QString());
    QString ClassName() const override { return QStringLiteral("EXSSerializationException"); }
    /// XPath-like location of the element concerned ("/classes/class[@name='Form1']/properties"),
    /// empty when the error concerns no element.
    const QString &ElementPath() const noexcept { return m_elementPath; }

private:
    QString m_elementPath;
};

/// A stored property value that could not be converted or set. The message is always
/// "XML Serializer. Cannot set property value"; PropertyName(), ElementPath() and Cause() (the
/// message of the error that stopped it) say which value and why.
class KXCOMMON_EXPORT EXSSetPropertyException : public EXSSerializationException {
public:
    /// The error for property `propertyName` at `elementPath`; `cause` is the message of the error
    /// that stopped the value (`message` is the serializer's fixed text).
    EXSSetPropertyException(const QString &message, const QString &elementPath, const QString &propertyName,
                            const QString &cause);
    QString ClassName() const override { return QStringLiteral("EXSSetPropertyException"); }
    /// The name of the property whose value could not be set.
    const QString &PropertyName() const noexcept { return m_propertyName; }
    /// The message of the error that stopped the value.
    const QString &Cause() const noexcept { return m_cause; }

private:
    QString m_propertyName;
    QString m_cause;
};

/// A date or time text that XMLTimeToDateTime cannot read.
KX_DECLARE_EXCEPTION(KXCOMMON_EXPORT, EXSDateTimeException, Exception)

/// Message texts of the serializer.
namespace XSMessages {
/// Null object handed to a serialize or deserialize function.
inline const QString SObjectNotSpecified = QStringLiteral("Object is not specified. Operation canceled");
/// Empty document text handed to a deserialize function.
inline const QString SNoXMLData = QStringLiteral("No XML Data Provided. Operation canceled");
/// The message of EXSSetPropertyException.
inline const QString SCannotSetProperty = QStringLiteral("XML Serializer. Cannot set property value");
/// A date that does not read (with the text).
inline const QString SInvalidDate = QStringLiteral("'%s' is not a valid date");
/// A time that does not read (with the text).
inline const QString SInvalidTime = QStringLiteral("'%s' is not a valid time");
/// A date-time that does not read (with the text).
inline const QString SInvalidDateTime = QStringLiteral("'%s' is not a valid date and time");
} // namespace XSMessages

/// Name of a variant type code as the "type" attribute spells it ("Integer", "UString", "Date");
/// the empty string for codes without a name.
KXCOMMON_EXPORT QString XMLVarTypeName(std::uint16_t code);
/// Type code of a "type" attribute value, compared ignoring case; 0 ("Empty") for unknown names.
KXCOMMON_EXPORT std::uint16_t XMLVarTypeFromName(const QString &name);

/// Converts a value to the type code `code` with the platform's conversion rules (text through
/// the locale-aware parsers). Raises EVariantTypeCastError when the value does not convert and
/// EVariantOverflowError when it does not fit the type.
KXCOMMON_EXPORT Variant VarAsType(const Variant &value, std::uint16_t code);

/// Locale-free text of a double: the shortest text that reads back to the same value, "." as
/// decimal separator, no thousands separators; fixed notation for magnitudes from 0.00001 with at
/// most 15 digits before the point, otherwise scientific with "E" ("1.5E-7"). Non-finite values
/// give "INF", "-INF" and "NaN".
KXCOMMON_EXPORT QString SoapFloatToStr(double value);
/// The same for a single-precision value (shortest text that reads back to the same float).
KXCOMMON_EXPORT QString SoapSingleToStr(float value);
/// Reads a number written by SoapFloatToStr (or any decimal or scientific text with "."), whatever
/// the locale. Raises EConvertError `"'%s' is not a valid floating point value"` otherwise.
KXCOMMON_EXPORT double SoapStrToFloat(const QString &text);
/// Locale-free exact text of a currency value ("12.5", "-3", "0.0001").
KXCOMMON_EXPORT QString SoapCurrToStr(Currency value);
/// Reads a currency text exactly (up to four decimals; more are rounded); EConvertError otherwise.
KXCOMMON_EXPORT Currency SoapStrToCurr(const QString &text);

/// XML date-time text of a local date-time: "yyyy-mm-ddThh:nn:ss.zzz" followed by the local
/// offset at that date ("+01:00", "-05:00") when `aLocalOffset` is true and the offset is not
/// zero, else "Z". The fields are never shifted: the text carries the local time.
KXCOMMON_EXPORT QString DateTimeToXMLTime(TDateTime aValue, bool aLocalOffset = true);
/// Reads an XML date-time ("2024-03-05", "2024-03-05T14:07:09", "2024-03-05T14:07:09.123+02:00").
/// A text with a zone offset is converted to local time (to UTC when `aUTC` is true); a text
/// without offset (or with "Z") is taken as it stands. A fraction of a second is a decimal
/// fraction rounded to milliseconds. Malformed texts raise EXSDateTimeException; fields out of
/// range (month 13, hour 24) raise EConvertError.
KXCOMMON_EXPORT TDateTime XMLTimeToDateTime(const QString &aText, bool aUTC = false);

} // namespace kx
