#pragma once
/// \file
/// Variant: a tagged value with the platform's type codes and conversion rules, and Currency, the
/// 64-bit fixed-point type with four decimals.

#include "kxSysUtils.h"

#include <QString>

#include <cstdint>
#include <compare>

namespace kx {

KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EVariantTypeCastError, EVariantError) ///< conversion refused
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EVariantOverflowError, EVariantError) ///< value out of range

/// Fixed-point number with four decimals, stored as value * 10000 in 64 bits.
class KXPLATFORM_EXPORT Currency {
public:
    /// Zero.
    constexpr Currency() noexcept = default;
    /// Rounds to four decimals (half away from zero); raises EVariantOverflowError out of range.
    static Currency FromDouble(double value);
    /// The whole number `value` (no range check: the caller keeps it within +/-922337203685477).
    static constexpr Currency FromInt(std::int64_t value) noexcept { return FromRaw(value * 10000); }
    /// The number whose stored value (number * 10000) is `raw`.
    static constexpr Currency FromRaw(std::int64_t raw) noexcept
    {
        Currency c;
        c.m_raw = raw;
        return c;
    }
    /// The stored value: the number times 10000.
    constexpr std::int64_t Raw() const noexcept { return m_raw; }
    /// The number as a double (may lose the last digits of large values).
    double ToDouble() const noexcept { return double(m_raw) / 10000.0; }
    /// Shortest decimal text with "." as separator ("12.5", "-3", "0.0001").
    QString ToString() const;
    /// Orders by value.
    constexpr auto operator<=>(const Currency &) const noexcept = default;

private:
    std::int64_t m_raw = 0;
};

/// Type codes of Variant, numbered as the platform numbers them.
enum TVarType : std::uint16_t {
    varEmpty = 0,  ///< unassigned: never given a value
    varNull = 1,  ///< the null value (a database NULL); converts only to text
    varSmallint = 2,  ///< 16-bit signed integer
    varInteger = 3,  ///< 32-bit signed integer
    varSingle = 4,  ///< single-precision float
    varDouble = 5,  ///< double-precision float
    varCurrency = 6,  ///< Currency (four fixed decimals)
    varDate = 7,  ///< TDateTime
    varOleStr = 8,  ///< text (the platform's wide string; kept as QString)
    varBoolean = 11,  ///< boolean; true converts to the integer -1
    varShortInt = 16,  ///< 8-bit signed integer
    varByte = 17,  ///< 8-bit unsigned integer
    varWord = 18,  ///< 16-bit unsigned integer
    varLongWord = 19,  ///< 32-bit unsigned integer
    varInt64 = 20,  ///< 64-bit signed integer
    varUInt64 = 21,  ///< 64-bit unsigned integer
    varString = 256,  ///< text (the platform's byte string; kept as QString)
    varUString = 258,  ///< text (Unicode string), what a QString argument makes
};

/// A value together with its type code. A default-constructed Variant is unassigned (varEmpty).
/// Conversions follow the platform's rules: unassigned converts to 0, false or the empty text;
/// null converts only to text (empty); boolean true is the integer -1; doubles convert to integers
/// by banker's rounding; text converts through the locale-aware parsers of this module.
class KXPLATFORM_EXPORT Variant {
public:
    /// An unassigned value (varEmpty).
    Variant() noexcept = default;
    /// @{
    /// A value of the type that matches the argument: varBoolean, varInteger, varInt64, varUInt64,
    /// varDouble, varCurrency or varUString (a `const char *` is read as UTF-8).
    Variant(bool v) noexcept : m_type(varBoolean) { m_i = v ? 1 : 0; }
    Variant(std::int32_t v) noexcept : m_type(varInteger) { m_i = v; }
    Variant(std::int64_t v) noexcept : m_type(varInt64) { m_i = v; }
    Variant(std::uint64_t v) noexcept : m_type(varUInt64) { m_u = v; }
    Variant(double v) noexcept : m_type(varDouble) { m_d = v; }
    Variant(Currency v) noexcept : m_type(varCurrency) { m_i = v.Raw(); }
    Variant(const QString &v) : m_type(varUString), m_s(v) {}
    Variant(const char *v) : m_type(varUString), m_s(QString::fromUtf8(v)) {}
    /// @}

    /// The null value.
    static Variant Null() { return Typed(varNull, 0); }
    /// A date-time value (type varDate).
    static Variant FromDateTime(TDateTime v);
    /// A value of the given numeric type code with the given integer payload (varSmallint,
    /// varShortInt, varByte, varWord, varLongWord, varInteger, varInt64); the payload is narrowed
    /// to the type's range as the platform's typed assignment would.
    static Variant Typed(TVarType type, std::int64_t value);
    /// A single-precision value (type varSingle).
    static Variant FromSingle(float v);

    /// The type code of the value.
    TVarType VarType() const noexcept { return m_type; }
    /// Whether the value is unassigned.
    bool IsEmpty() const noexcept { return m_type == varEmpty; }
    /// Whether the value is null.
    bool IsNull() const noexcept { return m_type == varNull; }
    /// Unassigned or null.
    bool IsClear() const noexcept { return m_type == varEmpty || m_type == varNull; }
    bool IsOrdinal() const noexcept;  ///< one of the integer types or boolean
    bool IsFloat() const noexcept;    ///< single, double or currency
    bool IsNumeric() const noexcept;  ///< ordinal, float or date
    bool IsStr() const noexcept;      ///< varOleStr, varString, varUString

    /// @{
    /// The value converted by the platform's rules; a conversion that is not possible raises
    /// EVariantTypeCastError, a value out of the target's range EVariantOverflowError.
    bool ToBool() const;
    std::int32_t ToInt() const;
    std::int64_t ToInt64() const;
    double ToDouble() const;
    Currency ToCurrency() const;
    TDateTime ToDateTime() const;
    /// @}
    /// Text form; null and unassigned give the empty string, booleans "True"/"False".
    QString ToString() const;

    /// Name of a type code as the platform spells it in messages ("Integer", "String").
    static QString TypeName(TVarType t);

    /// Value comparison with the platform's rules: numbers compare numerically across types,
    /// text compares with text, unassigned equals only unassigned, null equals only null.
    bool operator==(const Variant &other) const;

private:
    [[noreturn]] void CastError(TVarType target) const;

    TVarType m_type = varEmpty;
    union {
        std::int64_t m_i = 0;
        std::uint64_t m_u;
        double m_d;
    };
    QString m_s;
};

// ---- locale-aware text conversions --------------------------------------------------------------

/// Number and date settings of the user's locale, read once when the library starts. Parsing
/// accepts the locale's decimal separator and the C locale's ".".
struct KXPLATFORM_EXPORT TFormatSettings {
    /// The locale's decimal separator ("," in German); "." when the locale has none.
    QChar DecimalSeparator;
    QString ShortDateFormat;  ///< Qt pattern of the user's short date format
    QString LongTimeFormat;   ///< Qt pattern of the user's long time format
};
/// The settings of the user's locale, read on first use and kept for the life of the process.
KXPLATFORM_EXPORT const TFormatSettings &FormatSettings();

/// Text to a 32-bit integer (decimal, or hexadecimal after "$" or "0x"); surrounding blanks ignored.
KXPLATFORM_EXPORT std::int32_t StrToInt(const QString &s);  ///< EConvertError `"'%s' is not a valid integer value"`
/// StrToInt without the exception: false, and `value` untouched, when `s` is no integer in range.
KXPLATFORM_EXPORT bool TryStrToInt(const QString &s, std::int32_t &value);
/// Text to a 64-bit integer; EConvertError `"'%s' is not a valid integer value"` when it is none.
KXPLATFORM_EXPORT std::int64_t StrToInt64(const QString &s);
/// StrToInt64 without the exception: false, and `value` untouched, when `s` is no integer.
KXPLATFORM_EXPORT bool TryStrToInt64(const QString &s, std::int64_t &value);
/// Text to a double, with the locale's decimal separator or ".".
KXPLATFORM_EXPORT double StrToFloat(const QString &s);      ///< EConvertError `"'%s' is not a valid floating point value"`
/// StrToFloat without the exception: false, and `value` untouched, when `s` is no number.
KXPLATFORM_EXPORT bool TryStrToFloat(const QString &s, double &value);
/// Text to Currency, rounded to four decimals; EConvertError as StrToFloat when `s` is no number.
KXPLATFORM_EXPORT Currency StrToCurr(const QString &s);
/// "True"/"False" in any case, or a number (0 false, anything else true).
KXPLATFORM_EXPORT bool StrToBool(const QString &s);         ///< EConvertError `"'%s' is not a valid boolean value"`
/// StrToBool without the exception: false, and `value` untouched, when `s` is no boolean.
KXPLATFORM_EXPORT bool TryStrToBool(const QString &s, bool &value);
/// Text to a TDateTime: the locale's short date, with or without a time (the locale's long time,
/// "HH:mm:ss" or "HH:mm"), a time alone (a fraction of a day), or ISO 8601.
KXPLATFORM_EXPORT TDateTime StrToDateTime(const QString &s); ///< EConvertError `"'%s' is not a valid date and time"`
/// StrToDateTime without the exception: false, and `value` untouched, when `s` is no date.
KXPLATFORM_EXPORT bool TryStrToDateTime(const QString &s, TDateTime &value);
/// Decimal text of an integer.
KXPLATFORM_EXPORT QString IntToStr(std::int64_t v);
/// Shortest text with up to 15 significant digits, the locale's decimal separator.
KXPLATFORM_EXPORT QString FloatToStr(double v);
/// Currency as text with the locale's decimal separator and no trailing zeros ("12,5" in German).
KXPLATFORM_EXPORT QString CurrToStr(Currency v);
/// Date, then the time when it is not midnight, in the locale's short date and long time formats.
KXPLATFORM_EXPORT QString DateTimeToStr(TDateTime v);
KXPLATFORM_EXPORT QString BoolToStr(bool v);  ///< "True" / "False"

} // namespace kx
