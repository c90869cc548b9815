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
    constexpr Currency() noexcept = default;
    /// Rounds to four decimals (half away from zero); raises EVariantOverflowError out of range.
    static Currency FromDouble(double value);
    static constexpr Currency FromInt(std::int64_t value) noexcept { return FromRaw(value * 10000); }
    static constexpr Currency FromRaw(std::int64_t raw) noexcept
    {
        Currency c;
        c.m_raw = raw;
        return c;
    }
    constexpr std::int64_t Raw() const noexcept { return m_raw; }
    double ToDouble() const noexcept { return double(m_raw) / 10000.0; }
    /// Shortest decimal text with "." as separator ("12.5", "-3", "0.0001").
    QString ToString() const;
    constexpr auto operator<=>(const Currency &) const noexcept = default;

private:
    std::int64_t m_raw = 0;
};

/// Type codes of Variant, numbered as the platform numbers them.
enum TVarType : std::uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varBoolean = 11,
    varShortInt = 16,
    varByte = 17,
    varWord = 18,
    varLongWord = 19,
    varInt64 = 20,
    varUInt64 = 21,
    varString = 256,
    varUString = 258,
};

/// A value together with its type code. A default-constructed Variant is unassigned (varEmpty).
/// Conversions follow the platform's rules: unassigned converts to 0, false or the empty text;
/// null converts only to text (empty); boolean true is the integer -1; doubles convert to integers
/// by banker's rounding; text converts through the locale-aware parsers of this module.
class KXPLATFORM_EXPORT Variant {
public:
    Variant() noexcept = default;
    Variant(bool v) noexcept : m_type(varBoolean) { m_i = v ? 1 : 0; }
    Variant(std::int32_t v) noexcept : m_type(varInteger) { m_i = v; }
    Variant(std::int64_t v) noexcept : m_type(varInt64) { m_i = v; }
    Variant(std::uint64_t v) noexcept : m_type(varUInt64) { m_u = v; }
    Variant(double v) noexcept : m_type(varDouble) { m_d = v; }
    Variant(Currency v) noexcept : m_type(varCurrency) { m_i = v.Raw(); }
    Variant(const QString &v) : m_type(varUString), m_s(v) {}
    Variant(const char *v) : m_type(varUString), m_s(QString::fromUtf8(v)) {}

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

    TVarType VarType() const noexcept { return m_type; }
    bool IsEmpty() const noexcept { return m_type == varEmpty; }
    bool IsNull() const noexcept { return m_type == varNull; }
    /// Unassigned or null.
    bool IsClear() const noexcept { return m_type == varEmpty || m_type == varNull; }
    bool IsOrdinal() const noexcept;  ///< one of the integer types or boolean
    bool IsFloat() const noexcept;    ///< single, double or currency
    bool IsNumeric() const noexcept;  ///< ordinal, float or date
    bool IsStr() const noexcept;      ///< varOleStr, varString, varUString

    bool ToBool() const;
    std::int32_t ToInt() const;
    std::int64_t ToInt64() const;
    double ToDouble() const;
    Currency ToCurrency() const;
    TDateTime ToDateTime() const;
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
    QChar DecimalSeparator;
    QString ShortDateFormat;  ///< Qt pattern of the user's short date format
    QString LongTimeFormat;   ///< Qt pattern of the user's long time format
};
KXPLATFORM_EXPORT const TFormatSettings &FormatSettings();

KXPLATFORM_EXPORT std::int32_t StrToInt(const QString &s);  ///< EConvertError "'%s' is not a valid integer value"
KXPLATFORM_EXPORT bool TryStrToInt(const QString &s, std::int32_t &value);
KXPLATFORM_EXPORT std::int64_t StrToInt64(const QString &s);
KXPLATFORM_EXPORT bool TryStrToInt64(const QString &s, std::int64_t &value);
KXPLATFORM_EXPORT double StrToFloat(const QString &s);      ///< EConvertError "'%s' is not a valid floating point value"
KXPLATFORM_EXPORT bool TryStrToFloat(const QString &s, double &value);
KXPLATFORM_EXPORT Currency StrToCurr(const QString &s);
/// "True"/"False" in any case, or a number (0 false, anything else true).
KXPLATFORM_EXPORT bool StrToBool(const QString &s);         ///< EConvertError "'%s' is not a valid boolean value"
KXPLATFORM_EXPORT bool TryStrToBool(const QString &s, bool &value);
KXPLATFORM_EXPORT TDateTime StrToDateTime(const QString &s); ///< EConvertError "'%s' is not a valid date and time"
KXPLATFORM_EXPORT bool TryStrToDateTime(const QString &s, TDateTime &value);
KXPLATFORM_EXPORT QString IntToStr(std::int64_t v);
/// Shortest text with up to 15 significant digits, the locale's decimal separator.
KXPLATFORM_EXPORT QString FloatToStr(double v);
KXPLATFORM_EXPORT QString CurrToStr(Currency v);
/// Date, then the time when it is not midnight, in the locale's short date and long time formats.
KXPLATFORM_EXPORT QString DateTimeToStr(TDateTime v);
KXPLATFORM_EXPORT QString BoolToStr(bool v);  ///< "True" / "False"

} // namespace kx
