/*
 * Writes numbers as text and reads them back with "." as the separator whatever the locale, and
 * converts variants between type codes. One table serves both directions of the type name lookup.
 * Floating-point output runs from std::to_chars through GeneralFormat, which rearranges the digits
 * without rounding them again; input runs through ParseFloatChars, which checks the grammar before
 * std::from_chars sees the text. Currency text is gathered in a 64-bit integer and reaches the
 * floating-point parser only when it is not a plain decimal. The character-level parsers report
 * bad text by returning false, while SoapStrToFloat, SoapStrToCurr and VarAsType throw.
 */
#include "kxXMLValues.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cstring>
#include <string_view>
#include <cmath>
#include <limits>
#include <system_error>

namespace kx {

// The path is stored beside the message and not added to it, so a caller that wants it in the text
// has to put it there.
EXSSerializationException::EXSSerializationException(const QString &message, const QString &elementPath)
    : Exception(message), m_elementPath(elementPath)
{
}

EXSSetPropertyException::EXSSetPropertyException(const QString &message, const QString &elementPath,
                                                 const QString &propertyName, const QString &cause)
    : EXSSerializationException(message, elementPath), m_propertyName(propertyName), m_cause(cause)
{
}

// ---- variant type names -------------------------------------------------------------------------

namespace {

struct TypeNameEntry {
    std::uint16_t code;
    // Points at a string literal, so XMLVarTypeNameC can hand it out without a copy or an owner.
    // Plain ASCII, because the lookups read it as Latin-1.
    const char *name;
};

// In ascending code order: a name lookup takes the first code whose name matches.
constexpr std::array<TypeNameEntry, 27> kTypeNames{{
    {0, "Empty"},     {1, "Null"},      {2, "Smallint"}, {3, "Integer"},   {4, "Single"},
    {5, "Double"},    {6, "Currency"},  {7, "Date"},     {8, "OleStr"},    {9, "Dispatch"},
    {10, "Error"},    {11, "Boolean"},  {12, "Variant"}, {13, "Unknown"},  {16, "ShortInt"},
    {17, "Byte"},     {18, "Word"},     {19, "LongWord"}, {20, "Int64"},   {21, "UInt64"},
    {72, "StrArg"},   {256, "String"},  {257, "Any"},    {258, "UString"}, {4095, "TypeMask"},
    {8192, "Array"},  {16384, "ByRef"},
}};

} // namespace

// Matches the code as a whole, so a combination such as 8192 + 3 = 8195 has no name. The result is
// never null: an unknown code gives an empty literal.
const char *XMLVarTypeNameC(std::uint16_t code)
{
    for (const TypeNameEntry &e : kTypeNames)
        if (e.code == code)
            return e.name;
    return "";
}

QString XMLVarTypeName(std::uint16_t code)
{
    return QString::fromLatin1(XMLVarTypeNameC(code));
}

// An unknown name and the name "Empty" give the same result, so a caller that must tell them apart
// has to look at the text.
std::uint16_t XMLVarTypeFromName(const QString &name)
{
    for (const TypeNameEntry &e : kTypeNames)
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return e.code;
    return varEmpty;
}

// ---- conversion to a type code --------------------------------------------------------------------

namespace {

[[noreturn]] void Overflow(const Variant &value, std::uint16_t code)
{
    throw EVariantOverflowError(QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
                                    .arg(Variant::TypeName(value.VarType()), Variant::TypeName(TVarType(code))));
}

// Compares in signed 64 bits, wide enough for each range VarAsType passes (the widest ends at
// 4294967295), so the bounds are checked before the value is narrowed. For varByte, 255 passes and
// 256 ends in Overflow.
Variant Ranged(const Variant &value, std::uint16_t code, std::int64_t lo, std::int64_t hi)
{
    const std::int64_t v = value.ToInt64();
    if (v < lo || v > hi)
        Overflow(value, code);
    return Variant::Typed(TVarType(code), v);
}

} // namespace

Variant VarAsType(const Variant &value, std::uint16_t code)
{
    // A value that already has the code comes back unchanged, even for types the switch cannot
    // produce.
    if (value.VarType() == code && code != varEmpty)
        return value;
    switch (code) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    case varSmallint: return Ranged(value, code, INT16_MIN, INT16_MAX);
    case varShortInt: return Ranged(value, code, INT8_MIN, INT8_MAX);
    case varByte: return Ranged(value, code, 0, UINT8_MAX);
    case varWord: return Ranged(value, code, 0, UINT16_MAX);
    case varLongWord: return Ranged(value, code, 0, UINT32_MAX);
    case varInteger: return Variant(value.ToInt());
    case varInt64: return Variant(value.ToInt64());
    case varUInt64: {
        // Text is tried as unsigned first, because the upper half of the range, such as
        // "18446744073709551615", does not fit the signed conversion below. Text that does not
        // read this way still gets that second attempt.
        if (value.IsStr()) {
            bool ok = false;
            const qulonglong v = Trim(value.ToString()).toULongLong(&ok);
            if (ok)
                return Variant(std::uint64_t(v));
        }
        const std::int64_t v = value.ToInt64();
        if (v < 0)
            Overflow(value, code);
        return Variant(std::uint64_t(v));
    }
    case varBoolean: return Variant(value.ToBool());
    case varSingle: {
        const double d = value.ToDouble();
        // Narrowing a finite double beyond the float range is undefined, so it is refused first.
        // Infinities and NaN exist in float too and pass through.
        if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
            Overflow(value, code);
        return Variant::FromSingle(float(d));
    }
    case varDouble: return Variant(value.ToDouble());
    case varCurrency: return Variant(value.ToCurrency());
    case varDate: return Variant::FromDateTime(value.ToDateTime());
    case varOleStr: case varString: case varUString:
        // Null is refused instead of being turned into text: the break leads to the cast error at
        // the end.
        if (value.IsNull())
            break;
        return Variant(value.ToString());
    default:
        break;
    }
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(Variant::TypeName(value.VarType()), XMLVarTypeName(code)));
}

// ---- locale-free floating-point numbers -----------------------------------------------------------

namespace {

// Lays out the shortest scientific text of std::to_chars ("1.2345e+03") in the general format:
// fixed notation for decimal exponents from -5 to 14, otherwise "d.dddE[-]x". Returns the end.
char *GeneralFormat(const char *first, const char *last, char *out)
{
    const char *p = first;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    // The shortest form of a double has at most 17 significant digits. The point is dropped while
    // copying; its position survives in the exponent.
    char digits[24];
    int n = 0;
    while (p < last && *p != 'e') {
        if (*p != '.' && n < int(sizeof digits))
            digits[n++] = *p;
        ++p;
    }
    int exponent = 0;
    // std::from_chars accepts "-" but not "+", so a plus sign is stepped over: "e+03" gives 3 and
    // "e-07" gives -7.
    if (p < last)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), last, exponent);
    // At least one digit stays, so that zero is still written as "0".
    while (n > 1 && digits[n - 1] == '0')
        --n;
    if (exponent >= -5 && exponent < 15) {
        if (exponent >= 0) {
            // The integer part takes exponent + 1 digits, padded with zeros when there are fewer:
            // "1.2345e+03" becomes 1234.5 and "1e+03" becomes 1000.
            for (int i = 0; i <= exponent; ++i)
                *out++ = i < n ? digits[i] : '0';
            if (n > exponent + 1) {
                *out++ = '.';
                for (int i = exponent + 1; i < n; ++i)
                    *out++ = digits[i];
            }
        } else {
            *out++ = '0';
            *out++ = '.';
            // For "1.5e-03" the exponent is -3, so two zeros follow the point and the result is
            // 0.0015.
            for (int i = 0; i < -exponent - 1; ++i)
                *out++ = '0';
            for (int i = 0; i < n; ++i)
                *out++ = digits[i];
        }
        return out;
    }
    *out++ = digits[0];
    if (n > 1) {
        *out++ = '.';
        for (int i = 1; i < n; ++i)
            *out++ = digits[i];
    }
    *out++ = 'E';
    // The integer is written without "+" or leading zeros: "1.5e-07" ends as 1.5E-7 and "1e+20" as
    // 1E20.
    return std::to_chars(out, out + 8, exponent).ptr;
}

// Writes no terminating null and returns the length; `out` must have room for the longest text,
// which for a double is 24 characters (sign, 17 digits, point, "E-308"). The type decides the
// digits: the float 0.1 is written as 0.1, but widened to double first it would become
// 0.10000000149011612.
template <typename T>
int ShortestChars(T value, char *out)
{
    auto copy = [&](const char *text) {
        const int n = int(std::strlen(text));
        std::memcpy(out, text, size_t(n));
        return n;
    };
    // GeneralFormat expects digits, so the values that have none are answered before it is
    // reached.
    if (std::isnan(value))
        return copy("NaN");
    if (std::isinf(value))
        return copy(value < 0 ? "-INF" : "INF");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return int(GeneralFormat(buffer, result.ptr, out) - out);
}

template <typename T>
QString ShortestText(T value)
{
    char text[64];
    return QString::fromLatin1(text, ShortestChars(value, text));
}

[[noreturn]] void NotAFloat(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

// The decimal or scientific form with "." ([+-]digits[.digits][(e|E)[+-]digits], at least one
// digit), or INF/Infinity/NaN in any case, blanks around it allowed. Returns false for anything
// else.
bool ParseFloatChars(const char *text, size_t size, double &value)
{
    const char *first = text;
    const char *last = text + size;
    while (first < last && static_cast<unsigned char>(*first) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(last[-1]) <= ' ')
        --last;
    // Refusing empty text here is what allows s[0] to be read below. The length limit applies
    // after the blanks are trimmed.
    if (first == last || last - first > 400)
        return false;
    const std::string_view s(first, size_t(last - first));
    size_t start = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        start = 1;
    }
    // The sign is taken off here and applied to the result, since std::from_chars accepts no "+"
    // and the special words can then be compared without it. `value` is written only on success.
    const std::string_view body = s.substr(start);
    auto same = [&](const char *word) {
        const size_t n = std::strlen(word);
        if (body.size() != n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(body[i])) != std::tolower(static_cast<unsigned char>(word[i])))
                return false;
        return true;
    };
    if (same("INF") || same("Infinity")) {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (same("NaN")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // Only digits, one point, and an exponent: from_chars alone would also take "inf" or "nan"
    // spelled in pieces and hexadecimal forms.
    bool digit = false;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == 'e' || c == 'E') {
            // An exponent needs digits on both sides, so "e5", "1e" and "1e+" are all refused.
            if (!digit || i + 1 >= body.size())
                return false;
            size_t j = i + 1;
            if (body[j] == '+' || body[j] == '-')
                ++j;
            if (j >= body.size())
                return false;
            for (; j < body.size(); ++j)
                if (body[j] < '0' || body[j] > '9')
                    return false;
            // The inner loop has already checked everything up to the end of the text.
            break;
        } else if (c != '.') {
            return false;
        }
    }
    // ".5" and "5." pass; a lone "." and "1.2.3" do not.
    if (!digit || std::count(body.begin(), body.end(), '.') > 1)
        return false;
    double v = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (result.ptr != body.data() + body.size())
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is not a number this type holds.
        const auto e = body.find_first_of("eE");
        if (e != std::string::npos && body[e + 1] != '-')
            return false;
        v = 0;
    } else if (result.ec != std::errc()) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

bool ParseFloat(const QString &text, double &value)
{
    // Characters outside ASCII become bytes above 127, which the scan refuses, so digits of other
    // scripts are not read as numbers.
    const QByteArray utf8 = text.toUtf8();
    return ParseFloatChars(utf8.constData(), size_t(utf8.size()), value);
}

} // namespace

bool SoapParseFloat(const char *text, size_t size, double &value)
{
    return ParseFloatChars(text, size, value);
}

int SoapFloatToChars(double value, char *out)
{
    return ShortestChars(value, out);
}

QString SoapFloatToStr(double value)
{
    return ShortestText(value);
}

QString SoapSingleToStr(float value)
{
    return ShortestText(value);
}

double SoapStrToFloat(const QString &text)
{
    double v = 0;
    if (!ParseFloat(text, v))
        NotAFloat(text);
    return v;
}

QString SoapCurrToStr(Currency value)
{
    return value.ToString();
}

// Collects the digits in `raw`, which counts units of 0.0001: "12.5" gives 125 with one fraction
// digit, and three multiplications by ten make it 125000. The sign is applied last.
Currency SoapStrToCurr(const QString &text)
{
    const QString t = Trim(text);
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negative = t[i++] == QLatin1Char('-');
    // Plain decimal texts are read exactly; a scientific form goes through a double.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t raw = 0;
    // -1 until the point is met, then the number of digits seen after it. A second point therefore
    // fails the test for "." and ends the exact reading.
    int fractionDigits = -1;
    bool digits = false;
    bool roundUp = false;
    bool exact = true;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.') && fractionDigits < 0) {
            fractionDigits = 0;
            continue;
        }
        // The whole text is then read again by SoapStrToFloat, which takes "1.5e3" and raises the
        // error for real garbage.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            exact = false;
            break;
        }
        digits = true;
        const int d = c.unicode() - '0';
        if (fractionDigits >= 4) {
            // Only the fifth decimal decides the rounding: "1.23456" keeps 12345, and the 6 makes
            // it 12346. Counting on past 4 keeps later digits from changing that decision.
            if (fractionDigits == 4)
                roundUp = d >= 5;
            ++fractionDigits;
            continue;
        }
        // Tested before the multiplication, because signed overflow is undefined: (kMax - d) / 10
        // is the largest `raw` for which raw * 10 + d still fits.
        if (raw > (kMax - d) / 10)
            throw EConvertError(QStringLiteral("'%1' is not a valid currency value").arg(text));
        raw = raw * 10 + d;
        if (fractionDigits >= 0)
            ++fractionDigits;
    }
    if (!exact)
        return Currency::FromDouble(SoapStrToFloat(text));
    if (!digits)
        NotAFloat(text);
    // Text without a point still has -1 here, which counts as no decimals: "3" is scaled four
    // times to 30000.
    for (int k = std::max(fractionDigits, 0); k < 4; ++k) {
        if (raw > kMax / 10)
            throw EConvertError(QStringLiteral("'%1' is not a valid currency value").arg(text));
        raw *= 10;
    }
    // Rounding works on the magnitude, before the sign, so halves move away from zero: "-0.00005"
    // becomes -0.0001.
    if (roundUp) {
        if (raw == kMax)
            throw EConvertError(QStringLiteral("'%1' is not a valid currency value").arg(text));
        ++raw;
    }
    return Currency::FromRaw(negative ? -raw : raw);
}

} // namespace kx
